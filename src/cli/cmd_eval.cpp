/*
 * Implements the eval command: it evaluates each argument with evaluate_expression and prints its
 * value and status, one line per argument.
 */
#include "cli/commands.h"
#include "base/expression_evaluator.h"

#include <charconv>
#include <cstdio>

namespace {

void print_eval_help(std::FILE* to)
{
    std::fprintf(to,
                 "Usage: velmora-cli eval TEXT...\n\n"
                 "Evaluates each TEXT as the NC words and settings fields do and prints one\n"
                 "line per text: the value, a blank, the status (0 syntax error, 1 evaluated,\n"
                 "2 evaluated with * or /, 5 or 6 math error, 9 empty text).\n");
}

} // namespace

int run_eval(const QStringList& args)
{
    // With no text there is nothing to do: usage goes to stderr and the exit code is 2.
    if (args.isEmpty()) {
        print_eval_help(stderr);
        return 2;
    }
    // --help counts only as the sole argument; among other texts it would be evaluated like any
    // text.
    if (args.size() == 1 && (args.front() == QLatin1String("--help") || args.front() == QLatin1String("-h"))) {
        print_eval_help(stdout);
        return 0;
    }
    for (const QString& text : args) {
        const ExpressionValue r = evaluate_expression(text);
        // The shortest text that reads back to the very same double.
        char value[64];
        // std::to_chars without a precision writes the shortest form that reads back exactly, for
        // example 0.1 rather than 0.10000000000000001. The result is not NUL-terminated, hence the
        // length in %.*s.
        const auto end = std::to_chars(value, value + sizeof value, r.value).ptr;
        std::printf("%.*s %d\n", static_cast<int>(end - value), value, r.status);
    }
    return 0;
}
