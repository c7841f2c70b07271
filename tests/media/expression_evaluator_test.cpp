/*
 * Tests the expression evaluator through its own steps, parse and then eval, and through
 * EvaluateExpression, which does both and takes a fallback value. Most tests are tables of texts
 * with expected values, run by ExpectValues with a new evaluator for each text so that no state
 * passes between cases. The rest keep one evaluator over several parses to check what survives:
 * registered names do, while the tree of an earlier parse, the cells and the loop budget do not.
 */
#include "media/options/expression_evaluator.h"

#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace pelvor {
namespace expression_evaluator_test {

struct ValueCase {
    const char* text;
    double expected;
};

// A text that does not parse ends this helper, not the calling test, so the later cases of the
// list go unchecked. NaN equals nothing, itself included, so NaN results are tested with
// std::isnan elsewhere.
void ExpectValues(std::initializer_list<ValueCase> cases) {
    for (const ValueCase& c : cases) {
        Texpression_evaluator evaluator;
        ASSERT_TRUE(evaluator.parse(c.text)) << c.text << ": " << evaluator.error_text();
        EXPECT_DOUBLE_EQ(evaluator.eval(), c.expected) << c.text;
    }
}

TEST(ExpressionEvaluator, PrecedenceAndSigns) {
    // Operators of equal rank group from the left, powers too: 2^3^2 is (2^3)^2 = 64, not 2^9 =
    // 512, and 7-2-1 is 4. Of expressions parted by semicolons, the last gives the value.
    ExpectValues({
        {"2+3*4", 14},
        {"(2+3)*4", 20},
        {"-(2+3)", -5},
        {"2^3^2", 64},
        {"-2^2", 4}, // the sign belongs to the primary
        {"7-2-1", 4},
        {"2--3", 5},
        {"2*-3", -6},
        {" 8 / 2 / 2 ", 2},
        {"1;2;3", 3},
        {"+-+5", -5},
    });
}

TEST(ExpressionEvaluator, NumbersAndSuffixes) {
    // An i after the prefix turns powers of 1000 into powers of 1024, and B multiplies by 8: 1KiB
    // is 1024 * 8 = 8192. Hexadecimal numbers may have a fraction, so 0x1.8 is 1 + 8/16 = 1.5. The
    // bytes C2 B5 are the micro sign in UTF-8.
    ExpectValues({
        {"10k", 10000},
        {"10K", 10000},
        {"1.5Ki", 1536},
        {"1KiB", 8192},
        {"2Mi", 2097152},
        {"1Gi", 1073741824},
        {"128KiB", 128 * 1024 * 8},
        {"50%", 0.5},
        {"3da", 30},
        {"2h", 200},
        {"5m", 0.005},
        {"3\xC2\xB5", 3e-6},
        {"1B", 8},
        {"$1F", 31},
        {"0x1f", 31},
        {"0X1F", 31},
        {"0x1.8", 1.5},
        {"1.25", 1.25},
        {".5", 0.5},
        {"5.", 5},
    });
}

struct ErrorCase {
    const char* text;
    const char* error;
};

TEST(ExpressionEvaluator, ParseErrorsNameTheProblem) {
    // The messages are compared word for word, including the quoted leftover text or token, so
    // rewording one in the evaluator means changing it here.
    const ErrorCase cases[] = {
        {"1e3", "Invalid chars 'e3' at the end of expression"}, // no exponent form
        {"1E3", "Invalid chars '3' at the end of expression"},  // E is exa
        {"1 2", "Invalid chars '2' at the end of expression"},
        {"pi(", "Missing operator or semicolon"},
        {"max(1)", "Not enough actual parameters (2)"},
        {"max 1", "Not enough actual parameters (2)"},
        {"foo", "Undeclared identifier: 'foo'"},
        {"()", "Expression expected but ')' found"},
        {"(1", "')' expected, but end found"},
        {"(1 2", "')' expected, but '2' found"},
        {"abs(1,2)", "')' expected, but ',' found"},
        {"2*", "Expression expected, but end found"},
        {"2*#", "Expression expected"},
    };
    for (const ErrorCase& c : cases) {
        Texpression_evaluator evaluator;
        EXPECT_FALSE(evaluator.parse(c.text)) << c.text;
        EXPECT_EQ(evaluator.error_text(), c.error) << c.text;
        EXPECT_TRUE(std::isnan(evaluator.eval())) << c.text << ": a failed parse leaves no tree";
    }
}

TEST(ExpressionEvaluator, FailedParseDropsThePreviousTree) {
    Texpression_evaluator evaluator;
    ASSERT_TRUE(evaluator.parse("1+1"));
    EXPECT_FALSE(evaluator.parse(""));
    EXPECT_EQ(evaluator.error_text(), "");
    // The tree of 1+1 must be gone: NaN here, not the old 2.
    EXPECT_TRUE(std::isnan(evaluator.eval()));
}

TEST(ExpressionEvaluator, CellsStartAtZeroInEveryEvaluation) {
    Texpression_evaluator evaluator;
    // The cell reads 0 at first, then 5 after the store, and the last part gives 5 * 2 = 10.
    ASSERT_TRUE(evaluator.parse("ld(0)+1; st(0,5); ld(0)*2"));
    EXPECT_EQ(evaluator.eval(), 10);
    ASSERT_TRUE(evaluator.parse("st(3, ld(3)+1)"));
    EXPECT_EQ(evaluator.eval(), 1);
    EXPECT_EQ(evaluator.eval(), 1) << "the cell was kept from the first evaluation";
    // Cell numbers out of range go to the nearest cell: 99 stores into 15, and -3 into 0.
    ExpectValues({{"st(99,4); ld(15)", 4}, {"st(-3,4); ld(0)", 4}});
}

TEST(ExpressionEvaluator, LoopsComparisonsAndBuiltIns) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The loop variable counts from 1, and a loop's value is that of its last pass. Nested loops
    // each have their own: the last outer pass gives 2 + 3 = 5. Rounding takes halves to the even
    // number, so 2.5 gives 2 and 3.5 gives 4, and mod takes the divisor's sign: -7 + 9 = 2.
    ExpectValues({
        {"for(4,loopvar)", 4},
        {"for(3,for(2,loopvar)+loopvar)", 5},
        {"st(0,0); for(5, st(0, ld(0)+loopvar))", 15},
        {"st(0,3); while(ld(0), st(0, ld(0)-1))", 0},
        {"lt(1,2)", 1},
        {"lt(2,2)", 0},
        {"eq(2,2)", 1},
        {"gte(2,2)", 1},
        {"gt(2,2)", 0},
        {"lte(3,2)", 0},
        {"fib(10)", 55},
        {"fib(0)", 0},
        {"fib(2)", 1},
        {"fib(-4)", 1},
        {"fib(11)", 89},
        {"fib(90)", 2880067194370816000.0},
        {"ln(e^3)", 3},
        {"ln(1)", 0},
        {"log(1000)", 3},
        {"logn(2,8)", 3},
        {"gauss(0)", 1 / std::sqrt(2 * std::numbers::pi)},
        {"gauss(1)", std::exp(-0.5) / std::sqrt(2 * std::numbers::pi)},
        {"squish(0)", 0.5},
        {"mod(-7,3)", 2},
        {"round(2.5)", 2},
        {"round(3.5)", 4},
        {"ceil(1.2)+floor(1.8)", 3},
        {"max(1,2)+min(1,2)", 3},
        {"abs(-3)", 3},
        {"PI", std::numbers::pi},
        {"isnan(nan)", 1},
        {"random(1)", 0},
        {"randg(5,0)", 5},
        {"1/0", std::numeric_limits<double>::infinity()},
    });
    // A loop that makes no pass has no last value and answers NaN.
    for (const char* text : {"for(0,1)", "while(0,1)", "nan", "1+nan"}) {
        Texpression_evaluator evaluator;
        ASSERT_TRUE(evaluator.parse(text)) << text;
        EXPECT_TRUE(std::isnan(evaluator.eval())) << text;
    }
    // The NaN fallback would show a failed parse, so infinity can only come from the evaluation.
    EXPECT_TRUE(std::isinf(EvaluateExpression("fib(10^300)", nan)));
}

TEST(ExpressionEvaluator, ComparisonsWithNaNAnswerZero) {
    ExpectValues({{"lt(nan,1)", 0}, {"gte(nan,nan)", 0}, {"eq(nan,nan)", 0}});
}

TEST(ExpressionEvaluator, RunawayLoopsAnswerNaN) {
    for (const char* text :
         {"for(10^18, 1)", "for(1E, 1)", "while(1, 1)", "for(1G, for(1G, loopvar))"}) {
        Texpression_evaluator evaluator;
        ASSERT_TRUE(evaluator.parse(text)) << text;
        EXPECT_TRUE(std::isnan(evaluator.eval())) << text;
        // The same evaluator must still run a short loop after a runaway one.
        ASSERT_TRUE(evaluator.parse("for(3, loopvar)"));
        EXPECT_EQ(evaluator.eval(), 3) << "the budget is given afresh to every evaluation";
    }
}

TEST(ExpressionEvaluator, DeepNestingFailsTheParse) {
    const int deep = Texpression_evaluator::kMaxDepth + 10;
    const std::string brackets = std::string(deep, '(') + "1" + std::string(deep, ')');
    // A sum of 100001 terms has no brackets, yet must count as nested too deeply.
    std::string chain = "1";
    for (int i = 0; i < 100000; ++i)
        chain += "+1";
    std::string calls = "1";
    for (int i = 0; i < deep; ++i)
        calls = "abs(" + calls + ")";
    for (const std::string& text : {brackets, chain, calls}) {
        Texpression_evaluator evaluator;
        EXPECT_FALSE(evaluator.parse(text));
        EXPECT_EQ(evaluator.error_text(), "Expression nested too deeply");
    }
    ExpectValues({{"((((((((((1))))))))))", 1}});
}

double Twice(double x) {
    return 2 * x;
}
double Scaled(void* opaque, double x) {
    return *static_cast<double*>(opaque) * x;
}
double Hypot(double a, double b) {
    return std::hypot(a, b);
}
double ScaledSum(void* opaque, double a, double b) {
    return *static_cast<double*>(opaque) * (a + b);
}

TEST(ExpressionEvaluator, RegisteredIdentifiers) {
    Texpression_evaluator evaluator;
    double scale = 10;
    // The evaluator hands this pointer to the functions that take an opaque argument, so scale
    // must live as long as they may be called.
    evaluator.set_opaque(&scale);
    evaluator.AddConstant("answer", 42);
    evaluator.Addspfunc("twice", Twice);
    evaluator.Addspfunc("scaled", Scaled);
    evaluator.Adddpfunc("hyp", Hypot);
    evaluator.Adddpfunc("scaled_sum", ScaledSum);
    ASSERT_TRUE(evaluator.parse("answer + twice(1) + scaled(2) + hyp(3,4) + scaled_sum(1,2)"))
        << evaluator.error_text();
    // The parts are 42, 2 * 1, 10 * 2, the hypotenuse 5 and 10 * (1 + 2), 99 in all.
    EXPECT_EQ(evaluator.eval(), 42 + 2 + 20 + 5 + 30);

    evaluator.AddConstant("ANSWER", 1); // same name regardless of case: replaced
    ASSERT_TRUE(evaluator.parse("answer"));
    EXPECT_EQ(evaluator.eval(), 1);

    evaluator.SetCaseSensitive(true);
    EXPECT_FALSE(evaluator.parse("Answer"));
    // The constant still answers to "answer" in lower case, although it was last added as
    // "ANSWER".
    EXPECT_TRUE(evaluator.parse("answer"));

    // Clear(false) leaves even the built-in names out; Clear(true) puts them back.
    evaluator.Clear(false);
    EXPECT_FALSE(evaluator.parse("pi"));
    evaluator.Clear(true);
    EXPECT_TRUE(evaluator.parse("pi"));
}

TEST(ExpressionEvaluator, EvaluateExpressionFallsBackWhenTheTextDoesNotParse) {
    EXPECT_EQ(EvaluateExpression("abc", 5), 5);
    EXPECT_EQ(EvaluateExpression("2*3+1", 5), 7);
    // The fallback stands only for text that does not parse; a NaN that was computed is returned
    // as it is.
    EXPECT_TRUE(std::isnan(EvaluateExpression("nan", 5)));
}

TEST(ExpressionEvaluator, RandomNumbersFromManyThreads) {
    std::vector<std::thread> threads;
    std::vector<double> sums(4);
    // Each thread adds to its own element of a vector that is not resized, so the sums need no
    // lock. They are read only after every join.
    for (std::size_t t = 0; t < sums.size(); ++t)
        threads.emplace_back([&sums, t] {
            for (int i = 0; i < 200; ++i)
                sums[t] += EvaluateExpression("random(10) + randg(0, 1) * 0", -1);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const double sum : sums) {
        EXPECT_GE(sum, 0);
        // random(10) gives at most 9, so 200 draws reach at most 1800. The randg term is drawn but
        // adds nothing, and texts that failed to parse would add -1 each and push the sum below 0.
        EXPECT_LE(sum, 200 * 9);
    }
}

} // namespace expression_evaluator_test
} // namespace pelvor
