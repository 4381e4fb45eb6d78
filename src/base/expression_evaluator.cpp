/*
 * Evaluates a short arithmetic text with a table-driven shift-reduce parser whose action and goto
 * tables are built at compile time. evaluate_expression drops blanks and hands the text to an
 * Evaluation. Its run loop looks up the action for the top stack state and the current token. A
 * shift pushes the token and scans the next one. A reduce folds the rule's right side into one
 * value and pushes it under the goto state. A math error only sets a flag and parsing goes on, so
 * a later syntax error still decides the status.
 */
#include "base/expression_evaluator.h"

#include <QVarLengthArray>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

// Token codes. 9 is never produced.
enum TokenCode : std::uint8_t {
    tok_plus = 0,
    tok_minus = 1,
    tok_times = 2,
    tok_divide = 3,
    tok_power = 4,
    tok_colon = 5,
    tok_open = 6,
    tok_close = 7,
    tok_number = 8,
    tok_function = 10,
    tok_end = 11,
    tok_bad = 12,
};
constexpr int token_codes = 13;
constexpr int parser_states = 30;
constexpr int stack_capacity = 20;

// Degrees to radians and back; slightly above 180/pi, which stored scripts rely on.
constexpr double degree_factor = 57.2957795131;

// The function names in the order the scanner tries them: "SQRT" must come before "SQR".
enum Function : std::uint8_t { f_abs, f_atan, f_tan, f_cotan, f_cos, f_exp, f_ln, f_round, f_sin, f_sqrt, f_sqr, f_trunc };
constexpr std::array<std::u16string_view, 12> function_names = {
    u"ABS", u"ATAN", u"TAN", u"COTAN", u"COS", u"EXP", u"LN", u"ROUND", u"SIN", u"SQRT", u"SQR", u"TRUNC",
};

// One parse-stack entry, and the current token.
// Plain data on purpose: the stack is left uninitialised, every entry is written
// before it is read.
struct TokenRec {
    std::uint8_t State;
    std::uint8_t FuncName; // the function's slot in function_names
    double VALUE;
};

enum class Act : std::uint8_t { error, shift, reduce, accept };
// An entry left at its default is an error: any token a state neither shifts nor reduces on ends
// the parse. No state shifts a colon, so a text holding ":" never parses.
struct Action {
    Act kind = Act::error;
    std::uint8_t n = 0; // the state to shift to, or the rule to reduce
};
using ActionTable = std::array<std::array<Action, token_codes>, parser_states>;

constexpr ActionTable make_action_table()
{
    ActionTable t{};
    auto shift = [&t](int state, int token, int to) { t[state][token] = {Act::shift, static_cast<std::uint8_t>(to)}; };
    auto reduce_all = [&t](int state, int rule) {
        for (Action& a : t[state])
            a = {Act::reduce, static_cast<std::uint8_t>(rule)};
    };
    // These are the states where an operand may start: a number, a function name, a unary minus or
    // "(". State 0 has no plus, so a leading "+" is a syntax error.
    for (int s : {0, 9, 12, 13, 14, 15, 16, 20}) {
        shift(s, tok_number, 10);
        shift(s, tok_function, 11);
        shift(s, tok_minus, 5);
        shift(s, tok_open, 9);
    }
    // Only state 1, a whole expression, accepts, and only at the end of the text.
    t[1][tok_end] = {Act::accept, 0};
    shift(1, tok_plus, 12);
    shift(1, tok_minus, 13);
    // Each reduce_all must come before the shifts of the same state, because the shifts overwrite
    // single tokens. State 2 reduces T to E on every token except * and /, which bind tighter and
    // shift.
    reduce_all(2, 3);
    shift(2, tok_times, 14);
    shift(2, tok_divide, 15);
    reduce_all(3, 6);
    reduce_all(4, 8);
    // Rule 7 is S^F with a shift on ^, which makes power right-associative: 2^3^2 is 2^9.
    shift(4, tok_power, 16);
    // After a unary minus only an operand may follow, so "--2" is a syntax error. Rule 9 negates a
    // U (a number, call or bracket), so -2^2 is (-2)^2.
    shift(5, tok_number, 10);
    shift(5, tok_function, 11);
    shift(5, tok_open, 9);
    reduce_all(6, 10);
    reduce_all(8, 12);
    reduce_all(10, 15);
    // A function name must be followed by "(": SIN30 is a syntax error.
    shift(11, tok_open, 20);
    reduce_all(17, 9);
    shift(19, tok_plus, 12);
    shift(19, tok_minus, 13);
    shift(19, tok_close, 27);
    reduce_all(21, 1);
    shift(21, tok_times, 14);
    shift(21, tok_divide, 15);
    reduce_all(22, 2);
    shift(22, tok_times, 14);
    shift(22, tok_divide, 15);
    reduce_all(23, 4);
    reduce_all(24, 5);
    reduce_all(25, 7);
    reduce_all(27, 14);
    shift(28, tok_plus, 12);
    shift(28, tok_minus, 13);
    shift(28, tok_close, 29);
    reduce_all(29, 16);
    return t;
}

// Left sides of the rules.
enum Symbol : std::uint8_t { sym_e, sym_t, sym_f, sym_s, sym_u, sym_v, symbols };
constexpr std::uint8_t no_state = 0xFF;
using GotoTable = std::array<std::array<std::uint8_t, parser_states>, symbols>;

constexpr GotoTable make_goto_table()
{
    GotoTable t{};
    // Combinations left at no_state have no goto; reduce reports them as a syntax error.
    for (auto& row : t)
        for (auto& s : row)
            s = no_state;
    t[sym_e][0] = 1;
    t[sym_e][9] = 19;
    t[sym_e][20] = 28;
    for (int s : {0, 9, 20})
        t[sym_t][s] = 2;
    t[sym_t][12] = 21;
    t[sym_t][13] = 22;
    for (int s : {0, 9, 12, 13, 20})
        t[sym_f][s] = 3;
    t[sym_f][14] = 23;
    t[sym_f][15] = 24;
    t[sym_f][16] = 25;
    for (int s : {0, 9, 12, 13, 14, 15, 16, 20}) {
        t[sym_s][s] = 4;
        t[sym_u][s] = 6;
        t[sym_v][s] = 8;
    }
    t[sym_u][5] = 17;
    t[sym_v][5] = 8;
    return t;
}

struct Rule {
    Symbol left;
    std::uint8_t length;
};
// Indexed by rule number; 0, 11 and 13 do not occur in the tables.
constexpr std::array<Rule, 17> rules = {{
    {sym_e, 0},
    {sym_e, 3}, {sym_e, 3}, {sym_e, 1},              // 1-3: E+T, E-T, T
    {sym_t, 3}, {sym_t, 3}, {sym_t, 1},              // 4-6: T*F, T/F, F
    {sym_f, 3}, {sym_f, 1},                          // 7-8: S^F, S
    {sym_s, 2}, {sym_s, 1},                          // 9-10: -U, U
    {sym_u, 1}, {sym_u, 1},                          // 11 unused, 12: V
    {sym_v, 1}, {sym_v, 3}, {sym_v, 1}, {sym_v, 4},  // 13 unused, 14: (E), 15: number, 16: f(E)
}};

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool is_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Whole numbers only; halves go to the even neighbour whatever the FPU's rounding mode.
double round_half_even(double x)
{
    double r = std::floor(x);
    const double diff = x - r;
    // 2.5 stays 2 and 3.5 becomes 4. For -2.5 the floor is -3, whose fmod is -1, so it becomes -2.
    if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0))
        r += 1.0;
    return r;
}

class Evaluation {
public:
    Evaluation(const char16_t* begin, const char16_t* end) : p_(begin), end_(end) {}

    ExpressionValue run()
    {
        static constexpr ActionTable actions = make_action_table();
        // The bottom entry, state 0, lands in stack_[1]; stack_[0] is never used.
        push(TokenRec{0, 0, 0.0});
        next_token();
        mul_div_ = false; // an operator sign as the very first token does not count
        bool accepted = false;
        while (!accepted && !syntax_error_) {
            const Action a = actions[stack_[top_].State][code_];
            switch (a.kind) {
            case Act::shift:
                current_.State = a.n;
                // current_ carries a number's value or a function's slot onto the stack. If push
                // overflowed, scanning stops.
                push(current_);
                if (!syntax_error_)
                    next_token();
                break;
            case Act::reduce:
                reduce(a.n);
                break;
            case Act::accept:
                accepted = true;
                break;
            case Act::error:
                syntax_error_ = true;
                break;
            }
        }
        // A syntax error outranks a math error: in "1/0)" the division fails first, yet the stray
        // ")" makes the status 0.
        if (syntax_error_)
            return {0.0, eval_status::syntax_error};
        const int status = mul_div_ ? eval_status::evaluated_mul_div : eval_status::evaluated;
        // Adding 4 maps 1 to 5 and 2 to 6, the math-error codes.
        if (math_error_)
            return {0.0, status + 4};
        // After accept the top entry is the E in state 1, which holds the result.
        return {stack_[top_].VALUE, status};
    }

private:
    void push(const TokenRec& entry)
    {
        // There are at most twenty entries, so twenty opening parentheses in a row overflow and
        // read as a syntax error.
        if (top_ >= stack_capacity) {
            syntax_error_ = true;
            return;
        }
        stack_[++top_] = entry;
    }

    void next_token()
    {
        // Cleared so that operator tokens carry value 0 and slot 0.
        current_ = TokenRec{0, 0, 0.0};
        if (p_ == end_) {
            code_ = tok_end;
            return;
        }
        const char16_t c = *p_;
        if (c == u'.' || is_digit(c)) {
            scan_number();
            return;
        }
        if (is_letter(c)) {
            scan_name();
            return;
        }
        // Only single-character tokens advance here; the two scanners move p_ themselves.
        ++p_;
        switch (c) {
        case u'+': code_ = tok_plus; break;
        case u'-': code_ = tok_minus; break;
        case u'*': code_ = tok_times; mul_div_ = true; break;
        case u'/': code_ = tok_divide; mul_div_ = true; break;
        case u'^': code_ = tok_power; break;
        case u':': code_ = tok_colon; break;
        case u'(': code_ = tok_open; break;
        case u')': code_ = tok_close; break;
        // Any other character, such as a tab or a comma, becomes tok_bad, which no state shifts.
        default: code_ = tok_bad; break;
        }
    }

    // Digits and points, then optionally "E", a sign and up to three digits. A text
    // beginning with "." reads as if a "0" stood in front of it.
    void scan_number()
    {
        QVarLengthArray<char, 64> text;
        if (*p_ == u'.')
            text.append('0');
        int points = 0;
        while (p_ != end_ && (is_digit(*p_) || *p_ == u'.')) {
            points += *p_ == u'.';
            // Only ASCII digits and points reach this cast, so narrowing to char loses nothing.
            text.append(static_cast<char>(*p_++));
        }
        bool exponent_ok = true;
        bool negative_exponent = false;
        // Only an upper-case E starts an exponent: 1e3 reads as 1 followed by the name e3, which
        // is a syntax error.
        if (p_ != end_ && *p_ == u'E') {
            text.append('E');
            ++p_;
            if (p_ != end_ && (*p_ == u'+' || *p_ == u'-')) {
                negative_exponent = *p_ == u'-';
                text.append(static_cast<char>(*p_++));
            }
            int digits = 0;
            // A fourth exponent digit is left for the next token: 1E1234 scans 1E123 and then 4,
            // two numbers in a row, which is a syntax error.
            while (digits < 3 && p_ != end_ && is_digit(*p_)) {
                text.append(static_cast<char>(*p_++));
                ++digits;
            }
            exponent_ok = digits > 0;
        }
        code_ = tok_number;
        // Two points, or an E without digits, give a math error rather than a syntax error: 1.2.3
        // and 2E+ both end with status 5.
        if (points > 1 || !exponent_ok) {
            math_error_ = true;
            return;
        }
        double v = 0.0;
        const char* first = text.constData();
        const char* last = first + text.size();
        const auto [ptr, ec] = std::from_chars(first, last, v);
        // Out of range covers both ends; the exponent's sign tells which one, so 1E-400 reads as 0
        // while 1E400 is a math error.
        if (ec == std::errc::result_out_of_range && negative_exponent) {
            v = 0.0; // too small for a double: it is zero for every NC purpose
        } else if (ec != std::errc() || ptr != last) {
            math_error_ = true; // includes a number too large for a double
            return;
        }
        current_.VALUE = v;
    }

    void scan_name()
    {
        const std::u16string_view rest(p_, static_cast<size_t>(end_ - p_));
        for (size_t i = 0; i < function_names.size(); ++i) {
            // starts_with compares exactly, so names are upper-case only: sin(30) is a syntax
            // error.
            if (rest.starts_with(function_names[i])) {
                p_ += function_names[i].size();
                // The slot travels in current_ onto the stack, where rule 16 reads it back from
                // r[0].
                current_.FuncName = static_cast<std::uint8_t>(i);
                code_ = tok_function;
                return;
            }
        }
        code_ = tok_bad; // left in the input: no parse gets past it
    }

    void reduce(int rule_number)
    {
        static constexpr GotoTable gotos = make_goto_table();
        const Rule rule = rules[static_cast<size_t>(rule_number)];
        // r points at the first entry of the right side. For f(E), r[0] is the name, r[1] "(",
        // r[2] the inner E and r[3] ")". For -U, r[1] is the operand.
        const TokenRec* r = &stack_[top_ - rule.length + 1];
        double v = 0.0;
        switch (rule_number) {
        case 1: v = r[0].VALUE + r[2].VALUE; break;
        case 2: v = r[0].VALUE - r[2].VALUE; break;
        case 4: v = r[0].VALUE * r[2].VALUE; break;
        case 5:
            // Only an exact zero divisor is caught here, and v stays 0.
            if (r[2].VALUE == 0.0)
                math_error_ = true;
            else
                v = r[0].VALUE / r[2].VALUE;
            break;
        case 7: v = power(r[0].VALUE, r[2].VALUE); break;
        case 9: v = -r[1].VALUE; break;
        case 14: v = r[1].VALUE; break;
        case 16: v = apply_function(r[0].FuncName, r[2].VALUE); break;
        default: v = r[0].VALUE; break; // 3, 6, 8, 10, 12, 15 pass the value on
        }
        // Overflow and poles (COTAN(0), 1E300*1E300) count as math errors: callers
        // must never see an infinity or a NaN.
        if (!std::isfinite(v)) {
            math_error_ = true;
            v = 0.0;
        }
        // The right side is popped first, then the goto for the rule's left symbol is taken from
        // the state now on top.
        top_ -= rule.length;
        const TokenRec entry{gotos[rule.left][stack_[top_].State], 0, v};
        if (entry.State == no_state) {
            syntax_error_ = true;
            return;
        }
        push(entry);
    }

    double power(double x, double y)
    {
        // Only a positive base passes, so 0^2 and (-2)^2 are math errors. The bound on y·ln x caps
        // the result: 10^38 gives 87.5 and passes, while 10^39 gives 89.8 and fails.
        if (x > 0.0) {
            const double e = y * std::log(x);
            if (e >= -88.0 && e <= 88.0)
                return std::exp(e);
        }
        math_error_ = true;
        return 0.0;
    }

    double apply_function(int f, double x)
    {
        auto fail = [this] {
            math_error_ = true;
            return 0.0;
        };
        switch (f) {
        case f_abs: return std::fabs(x);
        // Angles are in degrees both ways: SIN, COS, TAN and COTAN divide their argument by
        // degree_factor, and ATAN multiplies its result by it.
        case f_atan: return std::atan(x) * degree_factor;
        case f_tan: return std::tan(x / degree_factor);
        case f_cotan: return 1.0 / std::tan(x / degree_factor);
        case f_cos: return std::cos(x / degree_factor);
        // EXP shares power's ±88 bound. ROUND and TRUNC accept only |x| ≤ 1E9, and SQR only |x| ≤
        // 1E18.
        case f_exp: return (x < -88.0 || x > 88.0) ? fail() : std::exp(x);
        case f_ln: return x <= 0.0 ? fail() : std::log(x);
        case f_round: return (x < -1e9 || x > 1e9) ? fail() : round_half_even(x);
        case f_sin: return std::sin(x / degree_factor);
        case f_sqrt: return x < 0.0 ? fail() : std::sqrt(x);
        case f_sqr: return (x < -1e18 || x > 1e18) ? fail() : x * x;
        case f_trunc: return (x < -1e9 || x > 1e9) ? fail() : std::trunc(x);
        }
        // An index outside the twelve functions is a math error.
        return fail();
    }

    // The unread rest of the input.
    const char16_t* p_;
    const char16_t* end_;
    // Entry 0 stays unused because push increments top_ before writing.
    TokenRec stack_[stack_capacity + 1]; // entries 1..20
    int top_ = 0;
    TokenRec current_{0, 0, 0.0};
    // Code of the token held in current_, the parser's lookahead.
    int code_ = tok_end;
    bool syntax_error_ = false;
    bool math_error_ = false;
    // Set when the scanner reads * or /; run turns it into status 2 or 6.
    bool mul_div_ = false;
};

} // namespace

ExpressionValue evaluate_expression(QStringView text)
{
    // Blanks may stand anywhere, even inside a number or a name: "1 2" reads as 12.
    QVarLengthArray<char16_t, 128> compact;
    const char16_t* begin = text.utf16();
    const char16_t* end = begin + text.size();
    // Only U+0020 is dropped. The copy is made only when a blank occurs, and it lives until run
    // returns, as begin and end require.
    if (text.contains(u' ')) {
        for (const char16_t* p = begin; p != end; ++p)
            if (*p != u' ')
                compact.append(*p);
        begin = compact.constData();
        end = begin + compact.size();
    }
    // A text made only of blanks also counts as empty, status 9.
    if (begin == end)
        return {0.0, eval_status::empty_text};
    return Evaluation(begin, end).run();
}

double evaluate_text(QStringView text)
{
    // Syntax, math and empty-text results all give 0 here, so a 0 alone does not show a failure.
    return evaluate_expression(text).value;
}
