// A program runner for call scripts: records every run it is asked for and
// answers with the test's result. The test's play of the child runs on the
// board's thread at the moment of the run (to look at DOOR.SYS as the child
// would find it, say), taking no virtual time.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "platform/process/child_process.h"

class RecordingRunner final : public platform::ProgramRunner {
 public:
  using Play = std::function<platform::ChildResult(const platform::ChildRequest&)>;

  platform::ChildResult Run(const platform::ChildRequest& request) override {
    Play play;
    {
      std::lock_guard lock(mutex_);
      runs_.push_back(request);
      play = play_;
    }
    return play ? play(request) : platform::ChildResult{};
  }

  // A program spawned and not waited for is recorded apart; it starts.
  int Spawn(const platform::ChildRequest& request) override {
    std::lock_guard lock(mutex_);
    starts_.push_back(request);
    return 0;
  }
  std::vector<platform::ChildRequest> Spawns() const {
    std::lock_guard lock(mutex_);
    return starts_;
  }

  // Every run so far, in order.
  std::vector<platform::ChildRequest> Runs() const {
    std::lock_guard lock(mutex_);
    return runs_;
  }
  // What the next runs do (none: each ends at once with exit code 0).
  void SetPlay(Play play) {
    std::lock_guard lock(mutex_);
    play_ = std::move(play);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<platform::ChildRequest> runs_;
  std::vector<platform::ChildRequest> starts_;
  Play play_;
};
