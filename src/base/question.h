#pragma once
#include "base/message_box.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// A question put to the operator without waiting for the answer: the one who asks
// stays in its state and goes on when the answer comes. The window shows it in a box
// or a panel that does not hold the event loop, the command line answers it from its
// flags, the tests from scripted answers.
class Question : public QObject {
    Q_OBJECT
public:
    Question(const QString& text, const QString& detail, MessageKind kind, QObject* parent = nullptr);

    const QString& text() const { return text_; }
    // The line under the question (a file's path, a format's name); may be empty.
    const QString& detail() const { return detail_; }
    // As a box shows it: the text, CR LF, the detail.
    QString message() const { return compose_message(text_, detail_); }
    MessageKind kind() const { return kind_; }
    MessageBoxLook look() const { return message_box_look(kind_); }
    // The buttons it offers, in the order a box shows them.
    QList<MessageAnswer> buttons() const { return message_box_buttons(look()); }

    bool is_answered() const { return answer_.has_value(); }
    std::optional<MessageAnswer> answer() const { return answer_; }

public slots:
    // The operator's answer. Only the first counts, so a question shown in two places
    // is never answered twice.
    void give(MessageAnswer answer);

signals:
    void answered(MessageAnswer answer);

private:
    QString text_;
    QString detail_;
    MessageKind kind_;
    std::optional<MessageAnswer> answer_;
};

// Puts the program's questions and tells whoever shows them. It lives in the lowest
// slice of the program's state, so every layer can ask; the front-ends listen to
// asked() and answer the question they are given.
class Questions : public QObject {
    Q_OBJECT
public:
    using Then = std::function<void(MessageAnswer)>;

    // Asks. `then` runs once, with the answer, when it comes; a front-end that answers
    // at once (the command line, scripted tests) runs it before ask returns. The
    // question is deleted later, once answered.
    Question* ask(const QString& text, const QString& detail, MessageKind kind, Then then);

    // The questions still waiting for their answer, oldest first.
    QList<Question*> open_questions() const;

signals:
    void asked(Question* question);
};
