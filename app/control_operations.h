// What the game does to its controls. Texts cross here between the game's
// GBK bytes and Qt's strings.
#pragma once

#include <initializer_list>
#include <string_view>

#include "text/text_ops.h"

class QLabel;
class QWidget;
class SpeedTimer;
class RecordBox;
class AnswerBox;

// The whole content as shown; an empty box gives no text. Record lines come
// back separated by "\r\n".
Text getEditText(const AnswerBox* box);
Text getEditText(const RecordBox* box);
// Replaces the whole content and raises content-changed exactly once.
void setEditText(AnswerBox* box, std::string_view text);
void setEditText(RecordBox* box, std::string_view text);
// The record box's first line, read and replaced without touching the rest.
Text getEditFirstLine(const RecordBox* box);
void setEditFirstLine(RecordBox* box, std::string_view line);
// Each text in turn: caret to the end, scrolled into view, inserted there as
// an edit that cannot be undone.
void appendEditText(RecordBox* box, std::initializer_list<std::string_view> texts);
void setLabelCaption(QLabel* label, std::string_view text);
// Negative counts as 0, which stops the timer. The same period again changes
// nothing, so a running timer keeps its phase; another restarts it, with the
// first tick one period after the call.
void setTimerPeriod(SpeedTimer* timer, int periodMs);
void setFocus(QWidget* control);
// The control's size with its frame, in logical pixels.
int getControlWidth(const QWidget* control);
int getControlHeight(const QWidget* control);
// Ends the composition in progress in the answer box and resets the input
// method. What an input method commits as it resets lands in the box.
void dropComposition(AnswerBox* box);
