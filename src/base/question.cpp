/*
 * Questions makes each Question its own child, ties its answer to a one-shot callback and then
 * announces it. The answer runs the callback and schedules the question's deletion.
 */
#include "base/question.h"

Question::Question(const QString& text, const QString& detail, MessageKind kind, QObject* parent)
    : QObject(parent), text_(text), detail_(detail), kind_(kind)
{
}

void Question::give(MessageAnswer answer)
{
    // Later calls are ignored, so answered fires once and the callback runs once.
    if (answer_)
        return;
    answer_ = answer;
    emit answered(answer);
}

Question* Questions::ask(const QString& text, const QString& detail, MessageKind kind, Then then)
{
    auto* question = new Question(text, detail, kind, this);
    // Connected before anyone sees the question: an answer given at once must find it.
    connect(question, &Question::answered, this, [question, then = std::move(then)](MessageAnswer answer) {
        question->deleteLater();
        if (then)
            then(answer);
    });
    emit asked(question);
    return question;
}

QList<Question*> Questions::open_questions() const
{
    QList<Question*> open;
    // Answered questions stay children until deleteLater runs, so they are filtered out here.
    for (Question* q : findChildren<Question*>(Qt::FindDirectChildrenOnly))
        if (!q->is_answered())
            open << q;
    return open;
}
