/*
 * Holds a label and a borrowed error manager, which it never deletes.
 */
#include "classlib/file_manager.h"

#include <utility>

FileManager::FileManager(std::string label) : label_(std::move(label)) {}

FileManager::~FileManager() = default;

void FileManager::SetErrors(ErrorClass* errors) { errors_ = errors; }
