// A module's shared library opened by path and its entry points found by their exported names;
// the hosts, the benchmarks and the tests load the suite's modules through it. It owns what it
// opened: the library is unloaded when its ModuleLibrary goes, unless it is kept.
#pragma once

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

namespace suite {

class ModuleLibrary {
 public:
  ModuleLibrary() = default;
  ModuleLibrary(const ModuleLibrary&) = delete;
  ModuleLibrary& operator=(const ModuleLibrary&) = delete;
  ModuleLibrary(ModuleLibrary&& other) noexcept
      : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, nullptr)), kept_(other.kept_) {}
  ModuleLibrary& operator=(ModuleLibrary&& other) noexcept {
    if (this != &other) {
      if (!kept_) Close();
      path_ = std::move(other.path_);
      handle_ = std::exchange(other.handle_, nullptr);
      kept_ = other.kept_;
    }
    return *this;
  }
  ~ModuleLibrary() {
    if (!kept_) Close();
  }

  // Opens the library with every symbol bound now and kept to itself. Throws std::runtime_error,
  // in Spanish, when it cannot be loaded.
  static ModuleLibrary Open(const std::filesystem::path& path) {
    std::string why;
    ModuleLibrary library = TryOpen(path, why);
    if (library.handle_ == nullptr) throw std::runtime_error("No se puede cargar el modulo " + path.string() + ": " + why);
    return library;
  }

  // As Open, for a caller that words the failure itself: a library without a handle, and the
  // loader's reason in `why`, when it cannot be loaded.
  static ModuleLibrary TryOpen(const std::filesystem::path& path, std::string& why) {
    ModuleLibrary library;
    library.path_ = path;
    library.handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library.handle_ == nullptr) {
      const char* reason = dlerror();
      why = reason != nullptr ? reason : "?";
    }
    return library;
  }

  // What the library exports as `name`; null when it exports nothing by that name.
  void* Find(const char* name) const noexcept { return handle_ != nullptr ? dlsym(handle_, name) : nullptr; }

  // The entry point `name` as a `F`. Throws std::runtime_error, in Spanish, when it is missing.
  template <class F>
  F Need(const char* name) const {
    void* symbol = Find(name);
    if (symbol == nullptr) {
      throw std::runtime_error("El modulo " + path_.string() + " no exporta " + std::string(name) + ".");
    }
    return reinterpret_cast<F>(symbol);
  }

  void* Handle() const noexcept { return handle_; }
  const std::filesystem::path& Path() const noexcept { return path_; }

  // Unloads the library now.
  void Close() noexcept {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
  }

  // Leaves the library loaded to the process's end, whatever becomes of this object (Close still
  // unloads it): a module whose threads may still run, or whose code the process's exit handlers
  // call, must stay.
  void Keep() noexcept { kept_ = true; }

 private:
  std::filesystem::path path_;
  void* handle_ = nullptr;
  bool kept_ = false;
};

}  // namespace suite
