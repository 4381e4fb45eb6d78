/*
 * Keeps each widget's design-size values as dynamic properties and rewrites fonts, style sheets,
 * button icon sizes, grid row heights, size limits and places from them at a given factor.
 * apply_touch_scale first records the design values of the whole tree, stores the factor on the
 * root, scales the root font and then scales each descendant. Because the originals are kept,
 * repeated calls with different factors do not compound. The place, move and style helpers record
 * a value and apply it at once with the factor last stored on the window.
 */
#include "gui/touch_scaling.h"

#include "app/touch_scale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QRegularExpression>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace {

const char* const kDesignFont = "velmora_design_font";
const char* const kDesignMin = "velmora_design_min";
const char* const kDesignMax = "velmora_design_max";
const char* const kDesignIcon = "velmora_design_icon";
const char* const kDesignSection = "velmora_design_section";
const char* const kDesignRect = "velmora_design_rect";
const char* const kDesignPos = "velmora_design_pos";
const char* const kDesignStyle = "velmora_design_style";
const char* const kOwnSize = "velmora_own_size";
const char* const kFactor = "velmora_touch_scale";
// This is the floor for the root's design font in points.
constexpr double kSmallestWindowPoints = 12;

// QWIDGETSIZE_MAX means no limit, so it is kept unscaled and an unlimited size stays unlimited.
int scaled_limit(int design, double factor)
{
    return design >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX : scaled(design, factor);
}

// Each widget's design values, taken before any of the tree is changed: a child that
// inherits its font size must be seen before its parent's font grows.
void remember_design(QWidget* w)
{
    // The minimum and maximum sizes are recorded together, only the first time the widget is seen.
    if (!w->property(kDesignMin).isValid()) {
        w->setProperty(kDesignMin, w->minimumSize());
        w->setProperty(kDesignMax, w->maximumSize());
    }
    // Only fonts set on the widget itself are recorded, since inherited fonts follow the root. A
    // font given in pixels reports a point size of -1 and is skipped.
    if (w->testAttribute(Qt::WA_SetFont) && !w->property(kDesignFont).isValid() && w->font().pointSizeF() > 0)
        w->setProperty(kDesignFont, w->font().pointSizeF());
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && !w->property(kDesignIcon).isValid())
        w->setProperty(kDesignIcon, b->iconSize());
    if (auto* h = qobject_cast<QHeaderView*>(w); h && !w->property(kDesignSection).isValid())
        w->setProperty(kDesignSection, h->defaultSectionSize());
}

// Each run of digits directly followed by px or pt is replaced by scaled(number, factor) with the
// same unit, and the text between matches is copied unchanged, so colours and other numbers keep
// their values.
QString scaled_style(const QString& style, double factor)
{
    static const QRegularExpression number(QStringLiteral("(\\d+)(px|pt)"));
    QString out;
    qsizetype from = 0;
    for (auto it = number.globalMatch(style); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += style.mid(from, m.capturedStart() - from);
        out += QString::number(scaled(m.captured(1).toInt(), factor)) + m.captured(2);
        from = m.capturedEnd();
    }
    return out + style.mid(from);
}

void scale_one(QWidget* w, double factor)
{
    if (const QVariant pt = w->property(kDesignFont); pt.isValid()) {
        QFont f = w->font();
        f.setPointSizeF(pt.toDouble() * factor);
        w->setFont(f);
    }
    if (const QVariant style = w->property(kDesignStyle); style.isValid())
        w->setStyleSheet(scaled_style(style.toString(), factor));
    // Every button had its icon size recorded by remember_design, so the property read here is
    // there.
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setIconSize(scaled(w->property(kDesignIcon).toSize(), factor));
    // A grid's rows are touch targets too.
    if (auto* h = qobject_cast<QHeaderView*>(w); h && h->orientation() == Qt::Vertical)
        h->setDefaultSectionSize(scaled(w->property(kDesignSection).toInt(), factor));
    // A widget marked with keep_own_size stops here, after its font, style and icons have been
    // scaled but before its sizes and place are touched.
    if (w->property(kOwnSize).toBool())
        return;
    const QSize min = w->property(kDesignMin).toSize();
    const QSize max = w->property(kDesignMax).toSize();
    w->setMinimumSize(scaled_limit(min.width(), factor), scaled_limit(min.height(), factor));
    w->setMaximumSize(scaled_limit(max.width(), factor), scaled_limit(max.height(), factor));
    // A design rect takes precedence over a design position.
    if (const QVariant rect = w->property(kDesignRect); rect.isValid())
        w->setGeometry(scaled(rect.toRect(), factor));
    else if (const QVariant pos = w->property(kDesignPos); pos.isValid())
        w->move(scaled(pos.toPoint().x(), factor), scaled(pos.toPoint().y(), factor));
}

} // namespace

void place_by_design(QWidget* widget, QRect design)
{
    widget->setProperty(kDesignRect, design);
    // The design rect is applied at once with the window's current factor, so a widget placed
    // after a scale lands correctly, and later applies redo the placement from the stored rect.
    widget->setGeometry(scaled(design, touch_scale_of(widget->window())));
}

void move_by_design(QWidget* widget, QPoint design)
{
    widget->setProperty(kDesignPos, design);
    const double f = touch_scale_of(widget->window());
    widget->move(scaled(design.x(), f), scaled(design.y(), f));
}

void set_design_style(QWidget* widget, const QString& style)
{
    widget->setProperty(kDesignStyle, style);
    widget->setStyleSheet(scaled_style(style, touch_scale_of(widget->window())));
}

void keep_own_size(QWidget* widget)
{
    widget->setProperty(kOwnSize, true);
}

double touch_scale_of(const QWidget* root)
{
    // A null root, or one that was never scaled, gives 1.0.
    const QVariant f = root ? root->property(kFactor) : QVariant();
    return f.isValid() ? f.toDouble() : 1.0;
}

void apply_touch_scale(QWidget* root, double factor)
{
    // The list holds only descendants, not the root, and it is taken once, so widgets created
    // during the call are not scaled.
    const QList<QWidget*> tree = root->findChildren<QWidget*>();
    // The text everything inherits is read at arm's length: 12 pt (16 pixels) at least.
    if (!root->property(kDesignFont).isValid())
        root->setProperty(kDesignFont, std::max(QApplication::font(root).pointSizeF(), kSmallestWindowPoints));
    for (QWidget* w : tree)
        remember_design(w);
    // The factor is stored before any widget is scaled, so touch_scale_of already returns the new
    // value.
    root->setProperty(kFactor, factor);
    QFont f = root->font();
    f.setPointSizeF(root->property(kDesignFont).toDouble() * factor);
    root->setFont(f);
    for (QWidget* w : tree)
        scale_one(w, factor);
}
