// The policy that the service answers from: which file, when it was last read, and the single
// report of each bad state of the file. One store serves every thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "classlib/error_class.h"
#include "classlib/ini_class.h"
#include "file_identity.h"
#include "policy.h"
#include "policy_watch.h"

namespace security_service {

class PolicyStore {
 public:
  struct View {
    bool running = false;                 // between INIT and KILL
    std::shared_ptr<const Policy> policy;  // null: the policy is missing or bad, so refuse
    std::string fault;                     // without a policy: what is wrong (file, line, fault)
  };

  PolicyStore();
  PolicyStore(const PolicyStore&) = delete;
  PolicyStore& operator=(const PolicyStore&) = delete;

  // Forgets everything from before, finds the policy file through the settings and reads it.
  void Start(ErrorClass* errors, INIClass* settings);
  void Stop();
  // The policy as the file now stands: read again first when the file has changed. The calling
  // thread itself makes sure that nothing changed: it drains the watch's notices and checks that
  // the path still names the file last read; where the watch cannot vouch, it looks at the file.
  View Current();

 private:
  struct Report {
    std::uint64_t generation = 0;
    std::string message;
  };
  struct Reading {
    FileIdentity identity;
    std::optional<std::string> content;
    std::shared_ptr<const Policy> policy;
    std::optional<PolicyFault> fault;
    std::size_t otherFaults = 0;
    bool sameContent = false;  // the content is the one last parsed: nothing was parsed again
  };
  // Reports are thrown with no lock held, so that an error manager may call back into the
  // service; Stop waits for those in flight on other threads.
  class Delivering;

  std::optional<Report> RefreshLocked();
  bool RearmDueLocked() const;
  Reading ReadLocked();
  Reading ReadOnceLocked(const FileIdentity& identity);
  void ForgetLocked();
  // Throws the report unless the service was stopped or restarted since it was found.
  void Deliver(std::optional<Report> report);

  std::mutex mutex_;
  // The threads now throwing a report, once for each report; Stop returns only once the error
  // manager it forgets is no longer in use by another thread.
  std::vector<std::thread::id> reporting_;
  std::condition_variable reported_;
  ErrorClass fallback_;

  bool running_ = false;
  std::uint64_t generation_ = 0;
  ErrorClass* errors_ = nullptr;
  std::string path_;  // empty when the settings name no policy
  std::string fault_;  // what is wrong while there is no policy
  bool loaded_ = false;
  bool unsettled_ = false;  // the file may have changed with the same identity: compare contents
  PolicyWatch watch_;
  std::int64_t armedAt_ = 0;  // when a broken watch was last set up again (monotonic nanoseconds)
  FileIdentity identity_;
  std::optional<std::string> content_;
  std::shared_ptr<const Policy> policy_;
};

PolicyStore& Store();

}  // namespace security_service
