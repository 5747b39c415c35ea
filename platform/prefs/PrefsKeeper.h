#pragma once
// What the game may ask of the files behind its preference stores, beside
// reading and writing entries. The app owns the keeper; tests on memory
// stores have none.
#include <string>
#include <vector>

namespace poromina::platform {

class PrefsKeeper {
 public:
  virtual ~PrefsKeeper() = default;

  // Why the stored player cannot be read (the store and its recovery copy
  // are both damaged); empty when the stores can be trusted. While it is set
  // the stores are empty stand-ins and no file is touched.
  virtual const std::string& unreadable_reason() const = 0;
  // True when progress cannot be saved (a read-only folder or file).
  virtual bool read_only() const = 0;
  // What the opening found and did (a restore, a copy moved aside), for the trace.
  virtual const std::vector<std::string>& notes() const = 0;
  // The stores hold what the player must not lose: move the write-ahead log
  // into the main file and renew the recovery copy. Failures are logged.
  virtual void save_point() = 0;
};

}  // namespace poromina::platform
