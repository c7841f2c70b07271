// What the shell measuring tests share: a prober that many workers may ask at once (and
// that can hold one file back), a dispatcher the test thread drains while it waits for the
// workers, and a holder whose updates reach the test thread.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "app/media_prober.h"
#include "app/shell_object_measuring.h"
#include "foundation/sync_event.h"
#include "foundation/ui_dispatcher.h"

namespace pelvor::test {

// Answers by file name; counts the questions per name; a probe of `HeldName` waits until
// `Release()`.
class ThreadSafeProber : public IMediaProber {
public:
    explicit ThreadSafeProber(std::map<std::string, TMediaProbeAnswer> answers)
        : answers_(std::move(answers)) {}

    TMediaProbeAnswer Probe(const std::string& fileName) override {
        const std::string name = fileName.substr(fileName.find_last_of('/') + 1);
        {
            std::lock_guard lock(lock_);
            ++calls_[name];
        }
        if (name == HeldName) {
            Entered.Set();
            released_.Wait();
        }
        const auto it = answers_.find(name);
        return it == answers_.end() ? TMediaProbeAnswer{} : it->second;
    }
    int Calls(const std::string& name) {
        std::lock_guard lock(lock_);
        return calls_[name];
    }
    void Release() { released_.Set(); }

    std::string HeldName; // set before any job runs
    TSyncEvent Entered{TEventReset::Manual};

private:
    const std::map<std::string, TMediaProbeAnswer> answers_;
    std::mutex lock_;
    std::map<std::string, int> calls_;
    TSyncEvent released_{TEventReset::Manual};
};

// Keeps posted work for the test thread, which runs it while it waits.
class WaitingDispatcher : public IUiDispatcher {
public:
    void Post(std::function<void()> work) override {
        {
            std::lock_guard lock(lock_);
            pending_.push_back(std::move(work));
        }
        posted_.notify_one();
    }
    // Runs posted work until `done` holds; false when nothing more arrives for a long while
    // (a stuck worker), so that a fault fails the test instead of hanging it.
    bool RunUntil(const std::function<bool()>& done) {
        for (;;) {
            if (done()) return true;
            std::unique_lock lock(lock_);
            if (!posted_.wait_for(lock, std::chrono::seconds(60),
                                  [this] { return !pending_.empty(); }))
                return false;
            std::function<void()> work = std::move(pending_.front());
            pending_.pop_front();
            lock.unlock();
            work();
        }
    }

private:
    std::mutex lock_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> pending_;
};

// A holder whose updates come to the test thread; every listed object shows as a node.
class ShellHolderScope {
public:
    explicit ShellHolderScope(std::shared_ptr<ThreadSafeProber> prober) : prober_(prober) {
        RegisterMediaProber(std::move(prober));
        SetUiDispatcher(&dispatcher_);
        holder_ = std::make_unique<TShellInfoHolder>();
        holder_->OnShellEntryUpdated = [this](TShellObjectSizeParser& at) { Updated.insert(&at); };
    }
    ~ShellHolderScope() {
        // A test that failed while a probe was held lets it go: the holder waits for its walk.
        prober_->Release();
        holder_.reset();
        SetUiDispatcher(nullptr);
        RegisterMediaProber(nullptr);
    }

    TShellInfoHolder& Holder() { return *holder_; }
    // Lists the object with a job of its own, as a shown row does.
    TShellObjectSizeParser& List(const std::string& path) {
        TShellObjectSizeParser* parser = holder_->AddShellEntry(path, this, true);
        EXPECT_NE(parser, nullptr) << path;
        return *parser;
    }
    bool WaitUntilParsed(const TShellObjectSizeParser& parser) {
        return dispatcher_.RunUntil([&parser] { return parser.Parsed(); });
    }
    bool WaitUntil(const std::function<bool()>& done) { return dispatcher_.RunUntil(done); }

    // The rows told of a finished job; the telling is posted after the job ends, so it can
    // come after the object already shows as measured.
    std::set<const TShellObjectSizeParser*> Updated;

private:
    std::shared_ptr<ThreadSafeProber> prober_;
    WaitingDispatcher dispatcher_;
    std::unique_ptr<TShellInfoHolder> holder_;
};

} // namespace pelvor::test
