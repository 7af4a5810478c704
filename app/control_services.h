// What the game does to its controls.
#pragma once

#include <string_view>

#include "text/text_ops.h"

// Forward declarations suffice, since every function takes its control by pointer.
class QLabel;
class QWidget;
class SpeedTimer;
class RecordBox;
class AnswerBox;

// The getters give back Text, the game's GBK bytes; the setters take GBK bytes as string views.
Text getEditText(const AnswerBox* box);
Text getEditText(const RecordBox* box);
void setEditText(AnswerBox* box, std::string_view text);
void setEditText(RecordBox* box, std::string_view text);
void appendEditText(RecordBox* box, std::initializer_list<std::string_view> texts);
void setLabelCaption(QLabel* label, std::string_view text);
void setTimerPeriod(SpeedTimer* timer, int periodMs);
void setFocus(QWidget* control);
