/*
 * Turns the text of an arithmetic expression into a tree of nodes and computes the tree's value as
 * a double. parse() runs a recursive-descent parser that works directly on the evaluator's text,
 * position and error text, and looks names up in the sorted table FIdents. A node keeps a bare
 * pointer to the function object it found there, so replacing an identifier or clearing the table
 * drops the tree first. eval() resets the cells, the loop variable and the step budget, then walks
 * the tree through Evaluate(); function objects call back into Evaluate() for their parameters,
 * which lets loops repeat a subtree and makes evaluation order visible through the cells.
 */
#include "media/options/expression_evaluator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <random>
#include <utility>

#include "foundation/format.h"
#include "foundation/text_helpers.h"
#include "media/rational.h"

namespace pelvor {
namespace {

// Control characters count as white space too. NUL does not, so one inside the text is left over
// as an unexpected character.
bool IsSpace(char c) {
    return c >= 1 && c <= 32;
}
// Digits are not part of a name: a function registered as "f2" could not be reached, because the
// parser would look up "f".
bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

char FoldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Answers -1, 0 or 1, and a name sorts before its own extensions ("log" before "logn"). Bytes
// compare as unsigned, so the order does not depend on whether char is signed. Sorting and
// searching FIdents must both use this order.
int CompareNames(std::string_view a, std::string_view b, bool case_sensitive) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char x = case_sensitive ? a[i] : FoldCase(a[i]);
        const char y = case_sensitive ? b[i] : FoldCase(b[i]);
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Metric prefixes as powers of ten; "da" is the only one of two letters.
struct TPrefix {
    std::string_view text;
    int exponent;
};
// The first match wins, so "da" has to stand before "d": otherwise "5da" would read as 5d with a
// stray "a" behind it. Matching respects case, as "m" and "M" differ by nine powers of ten. The
// "\xC2\xB5" entry is the micro sign in UTF-8.
constexpr TPrefix kPrefixes[] = {
    {"da", 1}, {"y", -24}, {"z", -21},       {"a", -18}, {"f", -15}, {"p", -12},
    {"n", -9}, {"u", -6},  {"\xC2\xB5", -6}, {"m", -3},  {"c", -2},  {"%", -2},
    {"d", -1}, {"h", 2},   {"k", 3},         {"K", 3},   {"M", 6},   {"G", 9},
    {"T", 12}, {"P", 15},  {"E", 18},        {"Z", 21},  {"Y", 24},
};

// --- Identifiers -------------------------------------------------------------------------

class Tident_const final : public TIdent_Func {
public:
    explicit Tident_const(double constant) : TIdent_Func(0), constant(constant) {}
    double res(Texpression_evaluator&, const TEvaluator&) const override { return constant; }
    const double constant;
};

// The wrappers of registered functions: one argument or two, with or without the
// evaluator's opaque pointer.
template <typename F> class TIdent_1param final : public TIdent_Func {
public:
    explicit TIdent_1param(F func) : TIdent_Func(1), func(func) {}
    // The callback's type decides at compile time whether the opaque pointer is passed along.
    double res(Texpression_evaluator& p, const TEvaluator& node) const override {
        const double x = p.Evaluate(node.param0.get());
        if constexpr (std::is_same_v<F, TSingleparamWithOpaqueFunc>)
            return func(p.opaque(), x);
        else
            return func(x);
    }
    const F func;
};

template <typename F> class TIdent_2param final : public TIdent_Func {
public:
    explicit TIdent_2param(F func) : TIdent_Func(2), func(func) {}
    double res(Texpression_evaluator& p, const TEvaluator& node) const override {
        // Named locals fix the order, left before right; inside a call's argument list C++ leaves
        // it open, and a "st" in the first parameter must be seen by a "ld" in the second.
        const double a = p.Evaluate(node.param0.get());
        const double b = p.Evaluate(node.param1.get());
        if constexpr (std::is_same_v<F, TDoubleParamWithOpaqueFunc>)
            return func(p.opaque(), a, b);
        else
            return func(a, b);
    }
    const F func;
};

// Built-ins that need the evaluator itself (cells, loops, evaluation order).
using TBuiltInFunc = double (*)(Texpression_evaluator& p, const TEvaluator& node);
// The function receives the node with its parameters not yet evaluated, so it decides in which
// order, and how often, each one is computed.
class Tident_builtin final : public TIdent_Func {
public:
    Tident_builtin(int param_count, TBuiltInFunc func) : TIdent_Func(param_count), func(func) {}
    double res(Texpression_evaluator& p, const TEvaluator& node) const override {
        return func(p, node);
    }
    const TBuiltInFunc func;
};

// --- Built-ins -----------------------------------------------------------------------------

// "random" and "randg" share one generator; evaluators run on any thread.
std::mutex g_random_lock;
// Seeded at the first call. The reference leads to shared state, so a caller holds g_random_lock
// from before this call until its draw is done.
std::mt19937_64& RandomGenerator() {
    static std::mt19937_64 generator{std::random_device{}()};
    return generator;
}

// A whole number from 0 up to, not including, x rounded up: 2.3 gives a limit of 3 and so 0, 1 or
// 2.
double RandomBelow(double x) {
    if (std::isnan(x)) return kNaN;
    const double limit = std::ceil(x);
    // Also takes zero and negative limits, for which the distribution below would get an upper
    // bound under its lower one.
    if (limit <= 1) return 0;
    // Beyond 2^53 the integers of a double are sparse anyway.
    const double top = std::min(limit, 9007199254740992.0);
    std::lock_guard lock(g_random_lock);
    std::uniform_int_distribution<std::int64_t> pick(0, static_cast<std::int64_t>(top) - 1);
    return static_cast<double>(pick(RandomGenerator()));
}

// std::normal_distribution needs a positive deviation: zero is answered with the mean beforehand,
// and a negative one loses its sign.
double RandomGauss(double mean, double deviation) {
    if (std::isnan(mean) || std::isnan(deviation) || std::isinf(deviation)) return kNaN;
    if (deviation == 0) return mean;
    std::lock_guard lock(g_random_lock);
    std::normal_distribution<double> pick(mean, std::abs(deviation));
    return pick(RandomGenerator());
}

// A falling S-curve: near 1 for very negative x, 0.5 at 0, near 0 for large x.
double Squish(double x) {
    return 1 / (1 + std::exp(4 * x));
}
// The density of the standard normal distribution, about 0.399 at 0.
double Gauss(double x) {
    return std::exp(-x * x / 2) / std::sqrt(2 * std::numbers::pi);
}
// Floored remainder, which takes the sign of b, unlike std::fmod: Mod(-1, 3) is -1 - 3 *
// floor(-0.33) = 2. A zero b gives NaN.
double Mod(double a, double b) {
    return a - b * std::floor(a / b);
}
// The base comes first: logn(2, 8) is 3.
double LogN(double base, double x) {
    return std::log(x) / std::log(base);
}
double Log10(double x) {
    return std::log10(x);
}
// Follows the thread's rounding mode, by default halves to even: 2.5 gives 2 and 3.5 gives 4.
double RoundHalfEven(double x) {
    return std::nearbyint(x);
}
double IsNaN(double x) {
    return std::isnan(x) ? 1 : 0;
}
// With a NaN on either side the comparison is false and the first operand is returned; Min does
// the same.
double Max(double a, double b) {
    return std::max(a, b);
}
double Min(double a, double b) {
    return std::min(a, b);
}
// Comparisons with a NaN operand answer 0, as IEEE comparisons do.
double Eq(double a, double b) {
    return a == b ? 1 : 0;
}
double Gte(double a, double b) {
    return a >= b ? 1 : 0;
}
double Gt(double a, double b) {
    return a > b ? 1 : 0;
}
double Lte(double a, double b) {
    return a <= b ? 1 : 0;
}
double Lt(double a, double b) {
    return a < b ? 1 : 0;
}

// {F(n), F(n + 1)} by fast doubling: F(2k) = F(k)(2F(k+1) - F(k)), F(2k+1) = F(k)^2 +
// F(k+1)^2. The recursion halves n, and n is at most kFibOverflow.
std::pair<double, double> FibPair(std::int64_t n) {
    if (n == 0) return {0, 1};
    const auto [a, b] = FibPair(n / 2);
    const double even = a * (2 * b - a);
    const double odd = a * a + b * b;
    // For n = 5 the half is 2 with {1, 2}: even = 1 * (4 - 1) = 3 and odd = 1 + 4 = 5, so the odd
    // n answers {5, 8}, which is F(5) and F(6).
    return n % 2 == 0 ? std::pair{even, odd} : std::pair{odd, even + odd};
}
// Every Fibonacci number from here on is beyond the doubles.
constexpr double kFibOverflow = 1500;
double Fib(double x) {
    if (std::isnan(x) || x == 0) return 0;
    if (x < 3) return 1;
    const double n = std::nearbyint(x);
    // Must come before the cast: converting an infinite or huge double to an integer is undefined.
    if (n > kFibOverflow) return std::numeric_limits<double>::infinity();
    return FibPair(static_cast<std::int64_t>(n)).first;
}

double Ld(Texpression_evaluator& p, const TEvaluator& node) {
    return p.Cell(p.Evaluate(node.param0.get()));
}
double St(Texpression_evaluator& p, const TEvaluator& node) {
    // The value is computed before the cell's index, so "st(ld(0), st(0, 3))" first puts 3 into
    // cell 0 and then stores 3 in cell 3. The stored value is also the result, so it can be used
    // in a larger expression.
    const double value = p.Evaluate(node.param1.get());
    p.Cell(p.Evaluate(node.param0.get())) = value;
    return value;
}
// Answers the last value of the body, or NaN when the body never ran: "while(lt(ld(0), 3), st(0,
// ld(0) + 1))" counts cell 0 from 0 to 3 and answers 3. A condition that stays true ends with the
// step budget, since each evaluation uses some of it; the half-done answer is then replaced by
// NaN.
double While(Texpression_evaluator& p, const TEvaluator& node) {
    double answer = kNaN;
    for (;;) {
        const double condition = p.Evaluate(node.param0.get());
        if (std::isnan(condition) || condition == 0 || p.BudgetSpent()) break;
        answer = p.Evaluate(node.param1.get());
    }
    return p.BudgetSpent() ? kNaN : answer;
}
double For(Texpression_evaluator& p, const TEvaluator& node) {
    const double count = std::nearbyint(p.Evaluate(node.param0.get()));
    // Written as a negation so that a NaN count is caught along with zero and negative ones.
    if (!(count > 0)) return kNaN;
    // Saved and put back after the loop, so that an outer "for" sees its own count again once an
    // inner one has finished.
    const std::int64_t outer = p.loopvar;
    double answer = kNaN;
    for (double i = 1; i <= count && !p.BudgetSpent(); ++i) {
        // The count starts at 1: "for(3, loopvar)" evaluates its body with 1, 2 and 3 and answers
        // 3.
        p.loopvar = static_cast<std::int64_t>(i);
        answer = p.Evaluate(node.param1.get());
    }
    p.loopvar = outer;
    return p.BudgetSpent() ? kNaN : answer;
}
// Outside any loop this is 0, as eval() resets it.
double LoopVar(Texpression_evaluator& p, const TEvaluator&) {
    return static_cast<double>(p.loopvar);
}

struct TBuiltIn1 {
    std::string_view name;
    TSingleparamFunc func;
};
// The lambdas pick the double version of overloaded library functions and turn into plain function
// pointers. "log" is the logarithm to base 10, "ln" the natural one. The order of entries is free,
// since AddIdent() inserts by name.
constexpr TBuiltIn1 kSingleParam[] = {
    {"sinh", [](double x) { return std::sinh(x); }},
    {"cosh", [](double x) { return std::cosh(x); }},
    {"tanh", [](double x) { return std::tanh(x); }},
    {"asin", [](double x) { return std::asin(x); }},
    {"acos", [](double x) { return std::acos(x); }},
    {"atanh", [](double x) { return std::atanh(x); }},
    {"asinh", [](double x) { return std::asinh(x); }},
    {"acosh", [](double x) { return std::acosh(x); }},
    {"sin", [](double x) { return std::sin(x); }},
    {"cos", [](double x) { return std::cos(x); }},
    {"tan", [](double x) { return std::tan(x); }},
    {"atan", [](double x) { return std::atan(x); }},
    {"sqrt", [](double x) { return std::sqrt(x); }},
    {"exp", [](double x) { return std::exp(x); }},
    {"log", Log10},
    {"ln", [](double x) { return std::log(x); }},
    {"ceil", [](double x) { return std::ceil(x); }},
    {"floor", [](double x) { return std::floor(x); }},
    {"round", RoundHalfEven},
    {"random", RandomBelow},
    {"abs", [](double x) { return std::abs(x); }},
    {"squish", Squish},
    {"gauss", Gauss},
    {"fib", Fib},
    {"isnan", IsNaN},
};

struct TBuiltIn2 {
    std::string_view name;
    TDoubleParamFunc func;
};
constexpr TBuiltIn2 kDoubleParam[] = {
    {"max", Max}, {"min", Min}, {"logn", LogN}, {"randg", RandomGauss}, {"mod", Mod},
    {"eq", Eq},   {"gte", Gte}, {"gt", Gt},     {"lte", Lte},           {"lt", Lt},
};

// param_count has to cover each parameter the function reads: the parser fills param0 and param1
// by it, and Evaluate() follows the pointer it gets without a check.
struct TBuiltInOwn {
    std::string_view name;
    int param_count;
    TBuiltInFunc func;
};
constexpr TBuiltInOwn kOwnBuiltIns[] = {
    {"ld", 1, Ld}, {"st", 2, St}, {"while", 2, While}, {"for", 2, For}, {"loopvar", 0, LoopVar},
};

} // namespace

// --- Parser ----------------------------------------------------------------------------------

// Recursive descent over the evaluator's parsed_string(); every failure leaves its text in
// error_text() and answers null.
class Texpression_evaluator::TParser {
public:
    // Text and position are references into the evaluator, so parse() sets both before it creates
    // the parser and can read from FPos afterwards where parsing stopped.
    explicit TParser(Texpression_evaluator& p) : p(p), text(p.Fparsed_string), pos(p.FPos) {}

    // The loosest level: expressions separated by ';', grouped from the left, so "1;2;3" is
    // ((1;2);3) and evaluates to 3. A ';' with nothing after it fails, as another sum must follow.
    std::unique_ptr<TEvaluator> List() {
        if (++depth > kMaxDepth) return Fail("Expression nested too deeply");
        auto node = Sum();
        while (node && SkipSpaces() && Peek() == ';') {
            ++pos;
            node = Join(Eexpr_type::e_last, std::move(node), Sum());
        }
        --depth;
        return node;
    }

    // Skips white space; false at the end of the text.
    bool SkipSpaces() {
        while (pos < text.size() && IsSpace(text[pos]))
            ++pos;
        return pos < text.size();
    }
    // The '\0' at the end matches no operator, so callers can compare without a bounds check.
    char Peek() const { return pos < text.size() ? text[pos] : '\0'; }

private:
    // The first message stays, so an outer level that fails because an inner one did cannot cover
    // up the cause.
    std::unique_ptr<TEvaluator> Fail(std::string message) {
        if (p.Ferror_text.empty()) p.Ferror_text = std::move(message);
        return nullptr;
    }

    std::unique_ptr<TEvaluator> Join(Eexpr_type type, std::unique_ptr<TEvaluator> left,
                                     std::unique_ptr<TEvaluator> right) {
        // A missing operand has already left its message; the null just travels up to parse().
        if (!left || !right) return nullptr;
        auto node = std::make_unique<TEvaluator>();
        node->expr_type = type;
        node->height = 1 + std::max(left->height, right->height);
        node->param0 = std::move(left);
        node->param1 = std::move(right);
        // The depth counter does not see long chains: "1+1+1+..." loops in Sum() without nesting,
        // yet each step makes the tree one level taller. Evaluate() and the nodes' destructors
        // recurse by height, so the height is limited too.
        if (node->height > kMaxDepth) return Fail("Expression nested too deeply");
        return node;
    }

    // The operator is not consumed: Primary() reads it as the sign of the next operand, so
    // subtraction needs no node type of its own. "5-2*3" becomes 5 + (-2 * 3) = -1.
    std::unique_ptr<TEvaluator> Sum() {
        auto node = Term();
        while (node && SkipSpaces() && (Peek() == '+' || Peek() == '-'))
            node = Join(Eexpr_type::e_add, std::move(node), Term());
        return node;
    }

    std::unique_ptr<TEvaluator> Term() {
        auto node = Factor();
        while (node && SkipSpaces() && (Peek() == '*' || Peek() == '/')) {
            // Read before the position moves on, as the operator is gone from Peek() after that.
            // Grouping is from the left: "8/4/2" is 1.
            const auto type = Peek() == '*' ? Eexpr_type::e_mul : Eexpr_type::e_div;
            ++pos;
            node = Join(type, std::move(node), Factor());
        }
        return node;
    }

    // Powers group from the left as well: "2^3^2" is (2^3)^2 = 64, not 2^9.
    std::unique_ptr<TEvaluator> Factor() {
        auto node = Primary();
        while (node && SkipSpaces() && Peek() == '^') {
            ++pos;
            node = Join(Eexpr_type::e_pow, std::move(node), Primary());
        }
        return node;
    }

    // Signs may pile up ("--3" is 3) and belong to the primary itself, tighter than '^': "-2^2" is
    // (-2)^2 = 4.
    std::unique_ptr<TEvaluator> Primary() {
        double sign = 1;
        while (SkipSpaces() && (Peek() == '+' || Peek() == '-')) {
            if (Peek() == '-') sign = -sign;
            ++pos;
        }
        // From here on text[pos] exists, which Number() relies on when it looks at the first
        // character.
        if (!SkipSpaces()) return Fail("Expression expected, but end found");
        if (double number; Number(number)) {
            auto node = std::make_unique<TEvaluator>();
            node->value = number * sign;
            return node;
        }
        if (Peek() == '(') return Bracketed(sign);
        if (IsNameChar(Peek())) return Identifier(sign);
        return Fail("Expression expected");
    }

    std::unique_ptr<TEvaluator> Bracketed(double sign) {
        ++pos;
        SkipSpaces();
        if (Peek() == ')') return Fail("Expression expected but ')' found");
        auto node = List();
        if (!node || !Close()) return nullptr;
        // Multiplied in rather than assigned, because the inner node may carry a sign or a number
        // already: "-(-3)" is -3 * -1 = 3.
        node->value *= sign;
        return node;
    }

    bool Close() {
        if (SkipSpaces() && Peek() == ')') {
            ++pos;
            return true;
        }
        // Names just the one byte found, and tells the end of the text apart from a wrong
        // character.
        Fail(pos < text.size() ? Format("')' expected, but '%s' found", text.substr(pos, 1))
                               : std::string("')' expected, but end found"));
        return false;
    }

    std::unique_ptr<TEvaluator> Identifier(double sign) {
        const std::size_t start = pos;
        while (pos < text.size() && IsNameChar(text[pos]))
            ++pos;
        const std::string name = text.substr(start, pos - start);
        const TIdent_Func* ident = p.FindIdent(name);
        if (!ident) return Fail(Format("Undeclared identifier: '%s'", name));
        auto node = std::make_unique<TEvaluator>();
        node->expr_type = Eexpr_type::e_ident;
        node->func = ident;
        // In any node that is not a plain number, value is the factor for the result, here 1 or
        // -1.
        node->value = sign;
        // White space between a name and its bracket is accepted.
        const bool has_open = SkipSpaces() && Peek() == '(';
        if (ident->param_count == 0) {
            if (has_open) return Fail("Missing operator or semicolon");
            return node;
        }
        const std::string missing = Format("Not enough actual parameters (%d)", ident->param_count);
        if (!has_open) return Fail(missing);
        ++pos;
        // List() counts a level of its own, so a nested call uses two levels of kMaxDepth where a
        // plain bracket uses one.
        if (++depth > kMaxDepth) return Fail("Expression nested too deeply");
        // Each parameter is a full list, so it may hold ';' itself: "st(0, 1; 2)" stores 2.
        node->param0 = List();
        if (!node->param0) return nullptr;
        if (ident->param_count == 2) {
            if (!SkipSpaces() || Peek() != ',') return Fail(missing);
            ++pos;
            node->param1 = List();
            if (!node->param1) return nullptr;
        }
        --depth;
        if (!Close()) return nullptr;
        node->height = 1 + std::max(node->param0->height, node->param1 ? node->param1->height : 0);
        if (node->height > kMaxDepth) return Fail("Expression nested too deeply");
        return node;
    }

    // A decimal or hexadecimal number with its prefix letters; false (nothing consumed)
    // when no digit starts one.
    bool Number(double& number) {
        std::size_t at = pos;
        // Both "$1F" and "0x1F" are hexadecimal. A prefix without digits consumes nothing, and
        // Primary() then reports "Expression expected".
        const bool hex = text[at] == '$' || (text[at] == '0' && at + 1 < text.size() &&
                                             (text[at + 1] == 'x' || text[at + 1] == 'X'));
        if (hex) {
            at += text[at] == '$' ? 1 : 2;
            if (!HexNumber(at, number)) return false;
        } else if (!DecimalNumber(at, number)) {
            return false;
        }
        // Has to come before Multiplier(), which reads its letters from pos.
        pos = at;
        number *= Multiplier();
        return true;
    }

    // Letters that are hexadecimal digits are taken here before Multiplier() sees them: "0x1B" is
    // 27, while "1B" is 8. A fraction is allowed: "$1.8" is 1 + 8/16 = 1.5.
    bool HexNumber(std::size_t& at, double& number) {
        const std::size_t start = at;
        number = 0;
        for (; at < text.size() && HexCharValue(text[at]) >= 0; ++at)
            number = number * 16 + HexCharValue(text[at]);
        if (at < text.size() && text[at] == '.' && at + 1 < text.size() &&
            HexCharValue(text[at + 1]) >= 0) {
            double weight = 1;
            for (++at; at < text.size() && HexCharValue(text[at]) >= 0; ++at) {
                weight /= 16;
                number += HexCharValue(text[at]) * weight;
            }
        }
        return at > start;
    }

    // Accepts "5", "5.", "5.25" and ".5", but not a lone point. Exponents are not read: in "2E"
    // the letter is the prefix for 10^18, and "1e3" leaves "e3" behind as invalid characters.
    bool DecimalNumber(std::size_t& at, double& number) {
        const std::size_t start = at;
        while (at < text.size() && IsAsciiDigit(text[at]))
            ++at;
        const bool whole = at > start;
        if (at < text.size() && text[at] == '.' && at + 1 < text.size() &&
            IsAsciiDigit(text[at + 1])) {
            for (++at; at < text.size() && IsAsciiDigit(text[at]);)
                ++at;
        } else if (!whole) {
            return false;
        } else if (at < text.size() && text[at] == '.') {
            ++at; // "5." is five
        }
        const auto result = std::from_chars(text.data() + start, text.data() + at, number,
                                            std::chars_format::fixed);
        if (result.ec == std::errc::result_out_of_range)
            number = std::numeric_limits<double>::infinity();
        return true;
    }

    // The factor of the letters right after a number: a metric prefix (binary with "i") and
    // "B" for bytes.
    double Multiplier() {
        double factor = 1;
        for (const TPrefix& prefix : kPrefixes) {
            // pos may equal the text's length here; compare() then sees an empty string, which
            // matches no prefix. White space is not skipped, so a prefix must touch its number.
            if (text.compare(pos, prefix.text.size(), prefix.text) != 0) continue;
            pos += prefix.text.size();
            if (Peek() == 'i') {
                ++pos;
                // Three decimal powers correspond to ten binary ones: "Ki" gives 2^(3 * 10 / 3) =
                // 1024.
                factor = static_cast<double>(std::pow(2.0L, prefix.exponent * 10.0L / 3.0L));
            } else {
                factor = std::pow(10.0, prefix.exponent);
            }
            break;
        }
        if (Peek() == 'B') {
            ++pos;
            // The unit is bits, so bytes count eightfold: "5MiB" is 5 * 2^20 * 8 = 41943040.
            factor *= 8;
        }
        return factor;
    }

    Texpression_evaluator& p;
    const std::string& text;
    std::size_t& pos;
    // Open lists and calls. Some failures leave it raised, which does no harm: a failure ends the
    // whole parse, and the next parse() has a new parser.
    int depth = 0;
};

// --- Evaluator -------------------------------------------------------------------------------

Texpression_evaluator::Texpression_evaluator() {
    AddBuiltIn();
}
Texpression_evaluator::~Texpression_evaluator() = default;

bool Texpression_evaluator::parse(std::string_view text) {
    // Dropped first, so that eval() answers NaN after a failed parse instead of the value of the
    // earlier text.
    root.reset();
    Fparsed_string = text;
    FPos = 0;
    Ferror_text.clear();
    // Empty text fails without a message; text of white space alone gets one from the parser.
    if (text.empty()) return false;
    TParser parser(*this);
    auto tree = parser.List();
    if (!tree) return false;
    // List() stops at the first character it cannot use: in "1 2" it returns the 1, and the "2" is
    // reported here.
    if (parser.SkipSpaces()) {
        Ferror_text =
            Format("Invalid chars '%s' at the end of expression", Fparsed_string.substr(FPos));
        return false;
    }
    root = std::move(tree);
    return true;
}

double Texpression_evaluator::eval() {
    if (!root) return kNaN;
    // Each run starts from zeroed cells, so nothing stored by one evaluation reaches the next.
    std::fill(std::begin(variables), std::end(variables), 0.0);
    loopvar = 0;
    FStepsLeft = kEvaluationBudget;
    const double value = Evaluate(root.get());
    // The budget is asked again because a NaN from an abandoned subtree can turn into an ordinary
    // number on the way up, for instance through "eq", which answers 0.
    return BudgetSpent() ? kNaN : value;
}

double Texpression_evaluator::Evaluate(const TEvaluator* node) {
    // Every visit to a node costs one step. Once they are used up, nodes answer without visiting
    // their children, so the walk unwinds quickly.
    if (--FStepsLeft < 0) return kNaN;
    const double sign = node->value;
    switch (node->expr_type) {
    case Eexpr_type::e_value:
        return node->value;
    case Eexpr_type::e_ident:
        return sign * node->func->res(*this, *node);
    case Eexpr_type::e_pow: {
        // The left side is evaluated first here and in the cases below, so that cells written
        // there can be read on the right: "st(0, 2) * ld(0)" is 4.
        const double base = Evaluate(node->param0.get());
        return sign * std::pow(base, Evaluate(node->param1.get()));
    }
    case Eexpr_type::e_mul: {
        const double a = Evaluate(node->param0.get());
        return sign * (a * Evaluate(node->param1.get()));
    }
    case Eexpr_type::e_div: {
        const double a = Evaluate(node->param0.get());
        return sign * (a / Evaluate(node->param1.get()));
    }
    case Eexpr_type::e_add: {
        const double a = Evaluate(node->param0.get());
        return sign * (a + Evaluate(node->param1.get()));
    }
    case Eexpr_type::e_last:
        // Evaluated for its effect on the cells, its value dropped: "st(0, 2); ld(0) * 3" is 6.
        if (node->param0) Evaluate(node->param0.get());
        return sign * Evaluate(node->param1.get());
    }
    return kNaN;
}

double& Texpression_evaluator::Cell(double index) {
    // NaN becomes cell 0 before the clamp, which would let it through to an undefined cast. Other
    // indexes round and then clamp: -4 gives cell 0, and infinity the last one.
    const double rounded = std::isnan(index) ? 0 : std::nearbyint(index);
    return variables[static_cast<int>(std::clamp(rounded, 0.0, double{kCellCount - 1}))];
}

void Texpression_evaluator::Clear(bool keep_built_ins) {
    // The tree goes before the table, as its nodes point at the function objects the table owns.
    root.reset();
    FIdents.clear();
    if (keep_built_ins) AddBuiltIn();
}

std::vector<Texpression_evaluator::TIdentEntry>::iterator
Texpression_evaluator::LowerBound(std::string_view name) {
    // Gives the entry of that name or the place to insert it. This holds while FIdents is sorted
    // under the current FCaseSensitive.
    return std::lower_bound(FIdents.begin(), FIdents.end(), name,
                            [this](const TIdentEntry& entry, std::string_view key) {
                                return CompareNames(entry.name, key, FCaseSensitive) < 0;
                            });
}

const TIdent_Func* Texpression_evaluator::FindIdent(std::string_view name) {
    const auto at = LowerBound(name);
    if (at == FIdents.end() || CompareNames(at->name, name, FCaseSensitive) != 0) return nullptr;
    // Points at the object itself, not at the table's entry, so it stays valid when insertions or
    // sorting move the entries.
    return at->ident.get();
}

// Answers the entry's index, which later insertions of smaller names shift. When case is ignored,
// adding "PI" replaces the object of "pi" and the entry keeps its old spelling.
int Texpression_evaluator::AddIdent(std::string_view name, std::unique_ptr<TIdent_Func> ident) {
    auto at = LowerBound(name);
    if (at != FIdents.end() && CompareNames(at->name, name, FCaseSensitive) == 0) {
        // A tree may point at the old object: it goes with the tree.
        root.reset();
        at->ident = std::move(ident);
    } else {
        // Inserting at the lower bound keeps the table sorted. A new name leaves the tree alone,
        // since no node can point at it yet.
        at = FIdents.insert(at, TIdentEntry{std::string(name), std::move(ident)});
    }
    return static_cast<int>(at - FIdents.begin());
}

int Texpression_evaluator::AddConstant(std::string_view name, double value) {
    return AddIdent(name, std::make_unique<Tident_const>(value));
}
int Texpression_evaluator::Addspfunc(std::string_view name, TSingleparamFunc func) {
    return AddIdent(name, std::make_unique<TIdent_1param<TSingleparamFunc>>(func));
}
int Texpression_evaluator::Addspfunc(std::string_view name, TSingleparamWithOpaqueFunc func) {
    return AddIdent(name, std::make_unique<TIdent_1param<TSingleparamWithOpaqueFunc>>(func));
}
int Texpression_evaluator::Adddpfunc(std::string_view name, TDoubleParamFunc func) {
    return AddIdent(name, std::make_unique<TIdent_2param<TDoubleParamFunc>>(func));
}
int Texpression_evaluator::Adddpfunc(std::string_view name, TDoubleParamWithOpaqueFunc func) {
    return AddIdent(name, std::make_unique<TIdent_2param<TDoubleParamWithOpaqueFunc>>(func));
}

// Goes through the same registration as a caller's own functions, so a later one of the same name
// replaces a built-in.
void Texpression_evaluator::AddBuiltIn() {
    AddConstant("pi", std::numbers::pi);
    AddConstant("e", std::numbers::e);
    AddConstant("nan", kNaN);
    for (const TBuiltIn1& f : kSingleParam)
        Addspfunc(f.name, f.func);
    for (const TBuiltIn2& f : kDoubleParam)
        Adddpfunc(f.name, f.func);
    for (const TBuiltInOwn& f : kOwnBuiltIns)
        AddIdent(f.name, std::make_unique<Tident_builtin>(f.param_count, f.func));
}

void Texpression_evaluator::SetCaseSensitive(bool value) {
    if (value == FCaseSensitive) return;
    FCaseSensitive = value;
    // The setting changes the order: "B" stands before "a" by bytes but after it when folded.
    // Names that become equal, such as "Max" and "max", both stay, and the stable sort keeps "Max"
    // first, where the lookup finds it. A parsed tree stays usable, as the function objects do not
    // move.
    std::stable_sort(FIdents.begin(), FIdents.end(),
                     [value](const TIdentEntry& a, const TIdentEntry& b) {
                         return CompareNames(a.name, b.name, value) < 0;
                     });
}

double EvaluateExpression(std::string_view text, double fallback) {
    Texpression_evaluator evaluator;
    // The fallback stands in for text that does not parse; an expression that evaluates to NaN
    // answers NaN.
    return evaluator.parse(text) ? evaluator.eval() : fallback;
}

} // namespace pelvor
