/*
 * Tests evaluate_expression and evaluate_text on a table of texts, each with the value and status
 * it must give. The cases are grouped by grammar, number syntax, functions and math errors, and
 * all run through one parameterised test. Separate tests cover the depth limit on parentheses, a
 * fresh start on every call and the value-only wrapper.
 */
#include "base/expression_evaluator.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

struct EvalCase {
    const char* text;
    double value;
    int status;
};

// Lets gtest name each parameterised case by its quoted text instead of raw bytes; it is found by
// argument-dependent lookup in this namespace.
void PrintTo(const EvalCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

// Builds pairs nested parentheses around 1; for example parens(2) gives ((1)).
QString parens(int pairs)
{
    return QString(pairs, u'(') + u'1' + QString(pairs, u')');
}

class EvaluatorCases : public ::testing::TestWithParam<EvalCase> {};

TEST_P(EvaluatorCases, ValueAndStatus)
{
    const EvalCase& c = GetParam();
    const ExpressionValue r = evaluate_expression(QString::fromUtf8(c.text));
    EXPECT_EQ(r.status, c.status);
    // Close enough to tell the evaluator's degree factor from 180/pi (about 1e-13).
    EXPECT_NEAR(r.value, c.value, 1e-15 * std::max(1.0, std::fabs(c.value)));
}

// 2^3^2 giving 512 shows that power groups from the right, while 5-3-1 and 8/4/2 giving 1 show
// that the others group from the left. A sign is accepted only as minus: +5, --3 and 2*+3 give
// status 0. A case that reads * or / expects one more than the same outcome without, as 1+2*3
// gives 2 and 1+2 gives 1.
INSTANTIATE_TEST_SUITE_P(Grammar, EvaluatorCases, ::testing::Values(
    EvalCase{"1+2*3", 7, 2},
    EvalCase{"(1+2)*3", 9, 2},
    EvalCase{"1+2", 3, 1},
    EvalCase{"5-3-1", 1, 1},
    EvalCase{"8/4/2", 1, 2},
    EvalCase{"2^3^2", 512, 1},
    EvalCase{"2^-1", 0.5, 1},
    EvalCase{"2*-3", -6, 2},
    EvalCase{"-(2)", -2, 1},
    EvalCase{"-0.5/2", -0.25, 2},
    EvalCase{"-2*3+1", -5, 2},
    EvalCase{"+5", 0, 0},
    EvalCase{"--3", 0, 0},
    EvalCase{"2*+3", 0, 0},
    EvalCase{"3:4", 0, 0},
    EvalCase{"(1+2", 0, 0},
    EvalCase{"1+2)", 0, 0},
    EvalCase{"()", 0, 0},
    EvalCase{"1+", 0, 0},
    EvalCase{"*2", 0, 0}));

// Blanks are skipped anywhere, even inside a number or a name (1 2 is 12, A BS(-3) is 3), but a
// tab is not. The exponent letter must be upper case. 1E-400 reads as 0 with status 1 while 1E400
// gives 5, and an empty or all-blank text gives 9.
INSTANTIATE_TEST_SUITE_P(Numbers, EvaluatorCases, ::testing::Values(
    EvalCase{".5", 0.5, 1},
    EvalCase{"2*.5", 1, 2},
    EvalCase{".", 0, 1},
    EvalCase{"5.", 5, 1},
    EvalCase{"1.5E3", 1500, 1},
    EvalCase{"1.E2", 100, 1},
    EvalCase{"25E-1", 2.5, 1},
    EvalCase{"1E+2", 100, 1},
    EvalCase{"1e3", 0, 0},
    EvalCase{"1E1234", 0, 0},
    EvalCase{"1.2.3", 0, 5},
    EvalCase{"1E", 0, 5},
    EvalCase{"1E-", 0, 5},
    EvalCase{"2*1.2.3", 0, 6},
    EvalCase{"1E400", 0, 5},
    EvalCase{"1E-400", 0, 1},
    EvalCase{"1 2", 12, 1},
    EvalCase{" 1 . 5 * 2 ", 3, 2},
    EvalCase{"A BS(-3)", 3, 1},
    EvalCase{"1\t2", 0, 0},
    EvalCase{"", 0, 9},
    EvalCase{"   ", 0, 9}));

// Angles are in degrees through the factor 57.2957795131 used in the TAN and COTAN rows, which is
// why SIN(30) expects 0.49999999999986006 and not 0.5. ROUND sends halves to the even neighbour
// (2.5 to 2, 3.5 to 4, -2.5 to -2), TRUNC goes toward zero, and a function name must be upper case
// and followed by parentheses.
INSTANTIATE_TEST_SUITE_P(Functions, EvaluatorCases, ::testing::Values(
    EvalCase{"SIN(30)", 0.49999999999986006, 1},
    EvalCase{"COS(60)", 0.5000000000002799, 1},
    EvalCase{"ATAN(1)", 45.000000000013884, 1},
    EvalCase{"SIN(30)*2", 0.9999999999997201, 2},
    EvalCase{"ABS(-2.5)", 2.5, 1},
    EvalCase{"TAN(45)", std::tan(45 / 57.2957795131), 1},
    EvalCase{"COTAN(45)", 1 / std::tan(45 / 57.2957795131), 1},
    EvalCase{"EXP(1)", std::exp(1.0), 1},
    EvalCase{"EXP(89)", 0, 5},
    EvalCase{"EXP(-89)", 0, 5},
    EvalCase{"EXP(88)", std::exp(88.0), 1},
    EvalCase{"LN(1)", 0, 1},
    EvalCase{"LN(0)", 0, 5},
    EvalCase{"LN(0)*2", 0, 6},
    EvalCase{"ROUND(2.5)", 2, 1},
    EvalCase{"ROUND(3.5)", 4, 1},
    EvalCase{"ROUND(-2.5)", -2, 1},
    EvalCase{"ROUND(2.6)", 3, 1},
    EvalCase{"ROUND(2E9)", 0, 5},
    EvalCase{"TRUNC(-2.7)", -2, 1},
    EvalCase{"TRUNC(2E9)", 0, 5},
    EvalCase{"SQRT(16)", 4, 1},
    EvalCase{"SQRT(-1)", 0, 5},
    EvalCase{"SQR(3)", 9, 1},
    EvalCase{"SQR(2E18)", 0, 5},
    EvalCase{"SQRT(SQR(3)+SQR(4))", 5, 1},
    EvalCase{"sin(30)", 0, 0},
    EvalCase{"X", 0, 0},
    EvalCase{"ABS 5", 0, 0},
    EvalCase{"ABS", 0, 0},
    EvalCase{"-ABS(2)", -2, 1}));

// Math errors never stop the parse: the status still tells whether "*" or "/" was read.
INSTANTIATE_TEST_SUITE_P(MathErrors, EvaluatorCases, ::testing::Values(
    EvalCase{"-2^2", 0, 5},
    EvalCase{"0^2", 0, 5},
    EvalCase{"2^127", 0, 5},
    EvalCase{"2^126", std::exp(126 * std::log(2.0)), 1},
    EvalCase{"10/0", 0, 6},
    EvalCase{"10/(1-1)+1", 0, 6},
    EvalCase{"COTAN(0)", 0, 5},
    EvalCase{"1E300*1E300", 0, 6},
    EvalCase{"LN(0)+(1", 0, 0}));

// Seventeen nested pairs still evaluate to 1, while eighteen fail with status 0 and value 0, so
// the depth limit sits exactly between them.
TEST(Evaluator, SeventeenPairsOfParenthesesFitTheStack)
{
    const ExpressionValue fits = evaluate_expression(parens(17));
    EXPECT_EQ(fits.status, 1);
    EXPECT_EQ(fits.value, 1.0);
    const ExpressionValue full = evaluate_expression(parens(18));
    EXPECT_EQ(full.status, 0);
    EXPECT_EQ(full.value, 0.0);
}

// Alternating a math error, a success, too deep a nesting and a nesting that fits checks that
// neither the status nor the parenthesis depth is left over from the call before.
TEST(Evaluator, NothingCarriesOverBetweenCalls)
{
    EXPECT_EQ(evaluate_expression(u"10/0").status, 6);
    EXPECT_EQ(evaluate_expression(u"1+1").status, 1);
    EXPECT_EQ(evaluate_expression(parens(18)).status, 0);
    EXPECT_EQ(evaluate_expression(parens(17)).status, 1);
}

// evaluate_text returns only the value and gives 0 for any failure, whether a math error, bad
// syntax or empty text.
TEST(Evaluator, TextGivesTheValueAlone)
{
    EXPECT_EQ(evaluate_text(u"2*5"), 10.0);
    EXPECT_EQ(evaluate_text(u"10/0"), 0.0);
    EXPECT_EQ(evaluate_text(u"abc"), 0.0);
    EXPECT_EQ(evaluate_text(u""), 0.0);
}

} // namespace
