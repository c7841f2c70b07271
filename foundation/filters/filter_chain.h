// An ordered list of stages with one configuration text. The chain owns its stages.
//
// Every walk or change of the list holds the list lock for its whole duration. The lock is
// re-entrant, so a stage may ask for its index or friendly name during a walk of its own
// thread. Lock order: the list, then a stage.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "foundation/filters/filter_base.h"

namespace pelvor {

class Tfilter_pool;

class Tfilter_chain : public TPersistent {
public:
    Tfilter_chain() = default;
    Tfilter_chain(const Tfilter_chain&) = delete;
    Tfilter_chain& operator=(const Tfilter_chain&) = delete;
    ~Tfilter_chain() override;

    // The chain publishes nothing of its own.
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

    void Clear();
    // Both set the stage's owner, for good.
    int Add(std::unique_ptr<Tfilter_base> filter);
    void Insert(std::unique_ptr<Tfilter_base> filter, int index);

    // The order-th stage (from 0) whose class is exactly `type`, or named `class_name`
    // (compared without regard to case).
    bool find(const std::type_info& type, Tfilter_base*& filter, int order = 0) const;
    bool find(std::string_view class_name, Tfilter_base*& filter, int order = 0) const;
    template <typename F> bool find(F*& filter, int order = 0) const {
        Tfilter_base* found = nullptr;
        const bool ok = find(typeid(F), found, order);
        filter = static_cast<F*>(found);
        return ok;
    }

    // std::out_of_range outside the list.
    Tfilter_base* getfilter(int index) const;
    int Count() const;

    void UnInit();
    void Reset();

    // "()" and, for every stage that is not auto-configured, ";\r\n" and its text.
    std::string GetConfig() const;
    // Sets the stages named in the text (their friendly name begins with the name before a
    // "("); other stages keep their settings, unknown names are passed over.
    void SetConfig(std::string_view text);
    // Applies the lines that begin with "filter." (any case); false when there is none.
    bool apply_configuration(const std::vector<std::string>& lines);
    // Adds one line per stage that is not auto-configured: its text and ";".
    void read_configuration(std::vector<std::string>& lines) const;

    // The pool of the chain's kind of stages; none for the generic chain.
    virtual Tfilter_pool* pool() const { return nullptr; }

    // For walks of derived chains.
    std::unique_lock<std::recursive_mutex> LockList() const { return std::unique_lock(FListLock); }

private:
    friend class Tfilter_base;

    int IndexOf(const Tfilter_base* filter) const;
    Tfilter_base* FindByFriendlyName(std::string_view prefix) const;
    void ApplyStageList(std::string_view text, std::size_t& pos, bool& go_on);

    mutable std::recursive_mutex FListLock;
    std::vector<std::unique_ptr<Tfilter_base>> Flist;
};

} // namespace pelvor
