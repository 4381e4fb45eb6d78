/*
 * Builds three pads of buttons, one for each layout design (letters, numbers and symbols), each a
 * child widget that fills the view. On every resize, each button is placed at its design
 * rectangle, scaled by the view's size. On refresh, the captions, the shift highlight and which
 * pad is shown all come from the model. A click only emits key_pressed with the key's code. place
 * gives the whole view its size and its position on the window's bottom edge.
 */
#include "gui/keyboard_view.h"

#include "app/touch_scale.h"
#include "gui/touch_scaling.h"

#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>

namespace {

const char* const kKeyStyle =
    "QPushButton { background: #3a3a3a; color: white; border: 1px solid #707070; border-radius: 5px; }"
    "QPushButton:pressed { background: #8a8a8a; }"
    "QPushButton[shift=\"true\"] { background: #2a5db0; }";

// These keys repeat while held: backspace and the two arrows.
bool repeats(int code)
{
    return code == key_code::backspace || code == key_code::left || code == key_code::right;
}

} // namespace

KeyboardView::KeyboardView(const KeyboardModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("Keyboard"));
    setAccessibleName(QStringLiteral("Keyboard"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#Keyboard, #KeyboardLayout, #NumbersLayout, #SymbolsLayout { background: black; }"));
    build(letters_, letter_layout(), QStringLiteral("KeyboardLayout"));
    build(numbers_, number_layout(), QStringLiteral("NumbersLayout"));
    build(symbols_, symbol_layout(), QStringLiteral("SymbolsLayout"));
    // Starts hidden; refresh shows it only when the model is visible.
    hide();
}

void KeyboardView::build(Pad& pad, const KeyboardLayoutDesign& design, const QString& name)
{
    // The design is held by pointer, so it must outlive the view.
    pad.design = &design;
    pad.widget = new QWidget(this);
    pad.widget->setObjectName(name);
    pad.widget->setAttribute(Qt::WA_StyledBackground);
    pad.widget->setFocusPolicy(Qt::NoFocus);
    pad.widget->setStyleSheet(QString::fromLatin1(kKeyStyle));
    for (const KeyboardKey& k : design.keys) {
        auto* b = new QPushButton(pad.widget);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAccessibleName(k.accessible_name);
        b->setObjectName(QStringLiteral("Key_") + k.accessible_name);
        // Auto-repeat turns a held key into a run of clicked signals, and each one reports the
        // code again.
        b->setAutoRepeat(repeats(k.code));
        const int code = k.code;
        // The code is captured by value for each button.
        connect(b, &QPushButton::clicked, this, [this, code] { emit key_pressed(code); });
        pad.keys.push_back(b);
    }
    pad.widget->hide();
}

void KeyboardView::lay_out(Pad& pad)
{
    // Factors from the design size to the view size. With a 400-wide design in an 800-wide view,
    // every x and width doubles.
    const double sx = width() / pad.design->size.width();
    const double sy = height() / pad.design->size.height();
    pad.widget->setGeometry(rect());
    QFont f = font();
    // The font grows with the height factor from a base of 20 pixels, but never below 10. A factor
    // of 0.4 gives 8, which is raised to 10.
    f.setPixelSize(std::max(10, static_cast<int>(20 * sy)));
    for (size_t i = 0; i < pad.keys.size(); ++i) {
        const QRectF r = pad.design->keys[i].rect;
        // Button i is placed by design key i, because build pushed the buttons in the design's
        // order.
        pad.keys[i]->setGeometry(QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy).toRect());
        pad.keys[i]->setFont(f);
    }
}

void KeyboardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // All three pads are laid out, including the hidden ones, so a layout switch needs no new
    // pass.
    lay_out(letters_);
    lay_out(numbers_);
    lay_out(symbols_);
}

void KeyboardView::refresh()
{
    for (Pad* pad : {&letters_, &numbers_, &symbols_}) {
        for (size_t i = 0; i < pad->keys.size(); ++i) {
            const KeyboardKey& k = pad->design->keys[i];
            QPushButton* b = pad->keys[i];
            // "&" would mark a mnemonic; doubled it shows as itself.
            b->setText(QString(model_.caption(k)).replace(u'&', QStringLiteral("&&")));
            // Letter keys take their caption, which changes with shift, as their accessible name,
            // so key() finds them under that name.
            if (k.code >= 'A' && k.code <= 'Z')
                b->setAccessibleName(model_.caption(k));
            if (k.code == key_code::shift) {
                b->setProperty("shift", model_.shift_on());
                // A changed dynamic property does not restyle a widget by itself. Unpolish and
                // polish make the shift="true" rule apply.
                b->style()->unpolish(b);
                b->style()->polish(b);
            }
        }
    }
    letters_.widget->setVisible(model_.mode() == KeyboardMode::Letters);
    numbers_.widget->setVisible(model_.mode() == KeyboardMode::Numbers);
    symbols_.widget->setVisible(model_.mode() == KeyboardMode::Symbols);
    // The pad follows the mode and the view follows the model's visibility. While visible, it is
    // raised on every refresh to stay above its sibling panels.
    setVisible(model_.visible());
    if (model_.visible())
        raise();
}

void KeyboardView::place(QSize window_size)
{
    // Its design size at the window's display size, never wider than the window.
    const double factor = touch_scale_of(window());
    // The window width is taken back to design pixels, the keyboard size is looked up there, and
    // the result is scaled up again. At a factor of 1.5, a 1200-wide window asks keyboard_size for
    // 800.
    QSize size = scaled(keyboard_size(static_cast<int>(window_size.width() / factor)), factor);
    if (size.width() > window_size.width())
        size = QSize(window_size.width(), size.height() * window_size.width() / size.width());
    // Centred horizontally, with its bottom edge on the bottom of the given size.
    setGeometry((window_size.width() - size.width()) / 2, window_size.height() - size.height(), size.width(),
                size.height());
}

QAbstractButton* KeyboardView::key(const QString& accessible_name) const
{
    // Only the pad of the model's current mode is searched; a mode outside the three yields none.
    const Pad* pad = model_.mode() == KeyboardMode::Letters   ? &letters_
                     : model_.mode() == KeyboardMode::Numbers ? &numbers_
                     : model_.mode() == KeyboardMode::Symbols ? &symbols_
                                                              : nullptr;
    if (!pad)
        return nullptr;
    for (QPushButton* b : pad->keys)
        if (b->accessibleName() == accessible_name)
            return b;
    return nullptr;
}
