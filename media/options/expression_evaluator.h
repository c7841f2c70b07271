// Numeric expressions of option texts, profiles and override lines: "2*3+1", "10k", "1.5Ki",
// "st(0,5);ld(0)*2", "for(3,loopvar)". A text is parsed into a tree once and evaluated as often
// as wanted.
//
// Grammar (white space is every character from 1 to 32):
//   list    := sum { ";" sum }                  both run, the right one is the value
//   sum     := term { ("+" | "-") term }        the sign belongs to the next primary
//   term    := factor { ("*" | "/") factor }
//   factor  := primary { "^" primary }          left to right: 2^3^2 is 64
//   primary := { "+" | "-" } ( number | "(" list ")" | name [ "(" list { "," list } ")" ] )
// A sign binds to the primary before "^": -2^2 is 4. Numbers are decimal or hexadecimal ("$1F",
// "0x1f", "0x1.8") without an exponent, optionally followed by a metric prefix ("k" 10^3, "%"
// 10^-2, "da" 10, "M", "Gi" 2^30...), "i" turning it binary, and "B" (bytes in bits, times 8).
//
// Option texts come from files and users, so the tree's depth is bounded at parse time and an
// evaluation has a budget of steps: a runaway loop answers NaN instead of running on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pelvor {

class Texpression_evaluator;
class TIdent_Func;

enum class Eexpr_type { e_value, e_ident, e_pow, e_mul, e_div, e_add, e_last };

// One node of a parsed tree; owns its children. `value` is the number of an e_value node and
// the sign factor (1 or -1) of every other node.
struct TEvaluator {
    Eexpr_type expr_type = Eexpr_type::e_value;
    double value = 1;
    const TIdent_Func* func = nullptr; // e_ident: the identifier, owned by the evaluator
    std::unique_ptr<TEvaluator> param0;
    std::unique_ptr<TEvaluator> param1;
    int height = 1; // levels of the tree below and including this node
};

// A named constant or function; `param_count` arguments (0, 1 or 2) follow its name.
class TIdent_Func {
public:
    explicit TIdent_Func(int param_count) : param_count(param_count) {}
    virtual ~TIdent_Func() = default;
    // The value for one call; the arguments are `node`'s children, evaluated through `p`.
    virtual double res(Texpression_evaluator& p, const TEvaluator& node) const = 0;

    const int param_count;
};

using TSingleparamFunc = double (*)(double x);
using TSingleparamWithOpaqueFunc = double (*)(void* opaque, double x);
using TDoubleParamFunc = double (*)(double a, double b);
using TDoubleParamWithOpaqueFunc = double (*)(void* opaque, double a, double b);

class Texpression_evaluator {
public:
    static constexpr int kCellCount = 16;
    // Deepest tree and deepest nesting of brackets and arguments a parse accepts.
    static constexpr int kMaxDepth = 256;
    // Nodes one evaluation may visit before it gives up with NaN.
    static constexpr std::int64_t kEvaluationBudget = std::int64_t{1} << 22;

    // With the built-ins registered.
    Texpression_evaluator();
    ~Texpression_evaluator();
    Texpression_evaluator(const Texpression_evaluator&) = delete;
    Texpression_evaluator& operator=(const Texpression_evaluator&) = delete;

    // Replaces the tree by that of `text`; false with error_text() set when it does not parse
    // (an empty text fails without an error text). A failed parse leaves no tree.
    bool parse(std::string_view text);
    // The value of the tree, the cells zeroed first; NaN without a tree or when the
    // evaluation budget is spent.
    double eval();

    // Frees the tree and every identifier; registers the built-ins again when asked.
    void Clear(bool keep_built_ins);
    // Registers `ident` under `name` (an existing name gets the new object); the name's index
    // in the sorted list.
    int AddIdent(std::string_view name, std::unique_ptr<TIdent_Func> ident);
    int AddConstant(std::string_view name, double value);
    int Addspfunc(std::string_view name, TSingleparamFunc func);
    int Addspfunc(std::string_view name, TSingleparamWithOpaqueFunc func);
    int Adddpfunc(std::string_view name, TDoubleParamFunc func);
    int Adddpfunc(std::string_view name, TDoubleParamWithOpaqueFunc func);
    void AddBuiltIn();

    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool value);
    void* opaque() const { return Fopaque; }
    void set_opaque(void* value) { Fopaque = value; }
    const std::string& parsed_string() const { return Fparsed_string; }
    // 1-based position of the parser in parsed_string().
    int char_pos() const { return static_cast<int>(FPos) + 1; }
    const std::string& error_text() const { return Ferror_text; }

    // For identifiers: the value of a node, counted against the budget (NaN once spent).
    double Evaluate(const TEvaluator* node);
    bool BudgetSpent() const { return FStepsLeft < 0; }
    double& Cell(double index);
    std::int64_t loopvar = 0; // counter of the innermost running "for"

private:
    struct TIdentEntry {
        std::string name;
        std::unique_ptr<TIdent_Func> ident;
    };
    class TParser;

    std::vector<TIdentEntry>::iterator LowerBound(std::string_view name);
    const TIdent_Func* FindIdent(std::string_view name);

    std::vector<TIdentEntry> FIdents; // sorted by name under the current case rule
    bool FCaseSensitive = false;
    double variables[kCellCount] = {};
    void* Fopaque = nullptr;
    std::string Fparsed_string;
    std::size_t FPos = 0;
    std::unique_ptr<TEvaluator> root;
    std::string Ferror_text;
    std::int64_t FStepsLeft = 0;
};

// A fresh evaluator's value for `text`; `fallback` when it does not parse. Any thread.
double EvaluateExpression(std::string_view text, double fallback);

} // namespace pelvor
