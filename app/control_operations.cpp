/*
 * Wrappers that convert between GBK bytes and QString at each call and forward to the answer box,
 * record box, label, timer or widget. The size getters go through existingControl, which reports a
 * fatal error for a null control.
 */
#include "control_operations.h"

#include <QLabel>

#include "app/answer_box.h"
#include "app/qt_text.h"
#include "app/record_box.h"
#include "app/speed_timer.h"
#include "platform/fatal_error.h"
#include "text/gbk.h"

namespace {

// The report names the operation that was called.
const QWidget& existingControl(const QWidget* control, const char* caller = __builtin_FUNCTION())
{
    // The default argument __builtin_FUNCTION() is evaluated at the call site, so the report names
    // getControlWidth or getControlHeight rather than this helper.
    if (control == nullptr)
        reportFatalError(std::nullopt, "控件不存在"_gbk, caller);
    return *control;
}

} // namespace

Text getEditText(const AnswerBox* box)
{
    return gbkFromQString(box->text());
}

Text getEditText(const RecordBox* box)
{
    return gbkFromQString(box->content());
}

void setEditText(AnswerBox* box, std::string_view text)
{
    box->replaceContent(qStringFromGbk(text));
}

void setEditText(RecordBox* box, std::string_view text)
{
    box->replaceContent(qStringFromGbk(text));
}

Text getEditFirstLine(const RecordBox* box)
{
    return gbkFromQString(box->firstLine());
}

void setEditFirstLine(RecordBox* box, std::string_view line)
{
    box->replaceFirstLine(qStringFromGbk(line));
}

void appendEditText(RecordBox* box, std::initializer_list<std::string_view> texts)
{
    // Each text is appended on its own, in the order given.
    for (const std::string_view text : texts)
        box->appendAtEnd(qStringFromGbk(text));
}

void setLabelCaption(QLabel* label, std::string_view text)
{
    label->setText(qStringFromGbk(text));
}

void setTimerPeriod(SpeedTimer* timer, int periodMs)
{
    // Clamped first, so -5 compares equal to an interval of 0 and a stopped timer given -5 is left
    // untouched.
    const int period = std::max(periodMs, 0);
    if (period == timer->interval())
        return;
    // Stopped first and started again only for a positive period, so a period of 0 leaves the
    // timer stopped.
    timer->stop();
    timer->setInterval(period);
    if (period > 0)
        timer->start();
}

void setFocus(QWidget* control)
{
    // OtherFocusReason marks the focus as coming from the game, not from a key or a click.
    control->setFocus(Qt::OtherFocusReason);
}

int getControlWidth(const QWidget* control)
{
    // For a top-level widget frameGeometry includes the window frame; for a child it equals its
    // geometry.
    return existingControl(control).frameGeometry().width();
}

int getControlHeight(const QWidget* control)
{
    return existingControl(control).frameGeometry().height();
}

void dropComposition(AnswerBox* box)
{
    box->dropComposition();
}
