// A registry of stage classes that can be created by name.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "foundation/filters/filter_base.h"

namespace pelvor {

// A stage class: its name, its type and its constructor.
struct TFilterClass {
    std::string name;
    const std::type_info* type;
    std::function<std::unique_ptr<Tfilter_base>()> create;
};

// The one description of class F.
template <typename F> const TFilterClass& FilterClassOf() {
    static const TFilterClass filter_class{F::Table().ClassName(), &typeid(F),
                                           [] { return std::make_unique<F>(); }};
    return filter_class;
}

class Tfilter_pool {
public:
    // The class's index; a class already present keeps its index.
    int register_filter(const TFilterClass& filter_class);
    template <typename F> int register_filter() { return register_filter(FilterClassOf<F>()); }

    // The first class named exactly `name` (case counting).
    bool find_filter(std::string_view name, const TFilterClass*& filter_class) const;
    // A new stage of the named class, or none when the name is unknown.
    std::unique_ptr<Tfilter_base> create_filter(std::string_view name) const;

private:
    mutable std::mutex lock_;
    std::vector<const TFilterClass*> classes_;
};

} // namespace pelvor
