/*
 * Builds the About dialog: a fixed-size black window with a column of centred labels and a Close
 * button, drawn over a wheel of twelve coloured spokes. Two animations drive it: turn_ loops the
 * wheel's angle from 0 to 360 degrees and repaints on each step, while slide_ moves the text
 * column from design y 280 up to 50 each time the box is shown. Positions are given in design
 * pixels and multiplied by the parent's touch scale, so the slide follows the scaled layout.
 * Hiding stops both animations, and the next showing starts them again from the bottom.
 */
#include "gui/about_box.h"

#include "app/touch_scale.h"
#include "gui/touch_scaling.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

namespace {

// Width of the text column in design pixels; it is also the limit that fitting_font shrinks each
// label's longest word to.
constexpr int kTextsWidth = 205;
// Floor for that shrinking: a word still wider than the column at 6 points is left too wide rather
// than made smaller.
constexpr int kSmallestPointSize = 6;

// Lines break only between words: an e-mail address or a web address stays whole, even
// where it has a hyphen or a slash the line breaker would otherwise take.
QString unbroken_words_html(const QString& text)
{
    // Each newline becomes a <br>. Empty pieces are skipped, so a run of spaces collapses to one,
    // and each word is HTML-escaped so that a "<" or "&" shows as typed.
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        for (QString& w : words)
            w = QStringLiteral("<span style=\"white-space:nowrap\">") + w.toHtmlEscaped() + QStringLiteral("</span>");
        line = words.join(u' ');
    }
    return lines.join(QStringLiteral("<br>"));
}

// The font made smaller until the longest word fits on a line of its own.
QFont fitting_font(QFont font, const QString& text)
{
    // simplified() turns newlines into spaces, so words from every line are measured together.
    const QStringList words = text.simplified().split(u' ', Qt::SkipEmptyParts);
    auto widest = [&words](const QFont& f) {
        const QFontMetrics m(f);
        int w = 0;
        for (const QString& word : words)
            w = std::max(w, m.horizontalAdvance(word));
        return w;
    };
    // Steps down half a point at a time, for example 20, 19.5, 19 and so on, until the widest word
    // fits; std::max keeps the last step from going below 6.
    while (widest(font) > kTextsWidth && font.pointSizeF() > kSmallestPointSize)
        font.setPointSizeF(std::max<qreal>(kSmallestPointSize, font.pointSizeF() - 0.5));
    return font;
}

QLabel* text_label(const QString& text, const QString& name, const QColor& colour, int point_size, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::RichText);
    l->setText(unbroken_words_html(text));
    // The plain text is kept as the accessible name; version_line() and description() read it back
    // from there rather than from the HTML.
    l->setAccessibleName(text);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    QFont f = l->font();
    // A point_size of 0 keeps the label's default font size before fitting.
    if (point_size > 0)
        f.setPointSize(point_size);
    l->setFont(fitting_font(f, text));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    return l;
}

} // namespace

AboutBox::AboutBox(const AboutText& text, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setAccessibleName(QStringLiteral("About"));
    setFixedSize(305, 273);
    setModal(true);

    texts_ = new QWidget(this);
    // Placed at design y 280, below the box's designed 273-pixel height, so the texts start out of
    // sight until the slide raises them.
    place_by_design(texts_, QRect(50, 280, kTextsWidth, 225));
    auto* column = new QVBoxLayout(texts_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    const QColor red(0xFF, 0x30, 0x30);
    const QColor aqua(0x00, 0xFF, 0xFF);
    description_ = text_label(text.description, QStringLiteral("AboutDescription"), red, 20, texts_);
    column->addWidget(description_);
    column->addWidget(text_label(text.maker, QStringLiteral("AboutMaker"), red, 13, texts_));
    column->addWidget(text_label(text.legal, QStringLiteral("AboutLegal"), red, 12, texts_));
    version_ = text_label(text.version, QStringLiteral("AboutVersion"), aqua, 0, texts_);
    column->addWidget(version_);
    column->addWidget(text_label(text.comments, QStringLiteral("AboutComments"), aqua, 0, texts_));
    auto* close = new QPushButton(QStringLiteral("Close"), texts_);
    close->setObjectName(QStringLiteral("CloseButton"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setFixedSize(80, 44); // designed 80 x 22; a gloved finger needs more
    column->addWidget(close, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    turn_ = new QVariantAnimation(this);
    turn_->setStartValue(0.0);
    turn_->setEndValue(360.0);
    // One full turn takes 12 seconds; a loop count of -1 repeats it until stopped.
    turn_->setDuration(12000);
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        angle_ = v.toDouble();
        update();
    });
    slide_ = new QVariantAnimation(this);
    slide_->setStartValue(280);
    slide_->setEndValue(50);
    // OutCubic moves fast at first and slows as the column nears y 50.
    slide_->setDuration(2000);
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    // Slides in design pixels, drawn at the window's display size.
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // The factor is read on every step, so the slide uses the scale the parent has at that
        // moment.
        const double factor = touch_scale_of(parentWidget());
        texts_->move(scaled(50, factor), scaled(v.toInt(), factor));
    });
}

QString AboutBox::version_line() const
{
    return version_->accessibleName();
}

QString AboutBox::description() const
{
    return description_->accessibleName();
}

void AboutBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Every showing slides the texts in anew.
    const double factor = touch_scale_of(parentWidget());
    // Put back at the bottom before the slide starts, so a second opening does not first draw the
    // texts where the last slide left them.
    texts_->move(scaled(50, factor), scaled(280, factor));
    slide_->start();
    turn_->start();
}

void AboutBox::hideEvent(QHideEvent* event)
{
    // Both stop on hide, so the looping turn does not keep repainting a hidden box.
    slide_->stop();
    turn_->stop();
    QDialog::hideEvent(event);
}

void AboutBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setRenderHint(QPainter::Antialiasing);
    // A turning wheel of spokes behind the texts, in place of the designed picture.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(angle_);
    for (int i = 0; i < 12; ++i) {
        p.rotate(30);
        QColor c = QColor::fromHsv((i * 30) % 360, 160, 90);
        p.setPen(QPen(c, 10, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(30, 0), QPointF(190, 0));
    }
}
