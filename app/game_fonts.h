// The faces the game draws with. Chinese characters take different forms in
// different regions, and fontconfig picks a CJK face by the locale (Japanese
// forms under LANG=C or en_US), so every control names Simplified Chinese
// faces first and the game looks the same whatever the locale says.
#pragma once

#include <QFont>
#include <QStringList>

#include <string>

// Sans-serif (黑体) faces with Simplified Chinese forms, best first.
QStringList simplifiedChineseSansFaces();
// Song/Ming (宋体) faces with Simplified Chinese forms, best first.
QStringList simplifiedChineseSongFaces();

// The window's default font: a 9-point sans face (12 pixels at 96 dpi).
QFont controlFont();
// The answer box's font: 宋体 of 21 pixels, normal weight.
QFont answerFont();
// The canvas font before any size is set: 43 pixels (32 points at 96 dpi).
QFont canvasFont();

// HarfBuzz, which shapes Qt's text, takes the fonts' local forms (Japanese,
// Korean, Traditional Chinese) for the language Qt shapes in: on Qt 6.8 and
// older HarfBuzz's default, the language of the C library's locale, which it
// reads once and keeps. Called before QApplication sets the user's locale, it
// makes HarfBuzz keep the neutral C locale's, so the faces above give their
// Simplified forms in every locale. Qt 6.11 shapes in QLocale()'s language
// instead; the fonts above turn the local forms off for it.
void shapeTextInNeutralLanguage();

// True when an installed face covers Simplified Chinese; without one every
// character of the game would be drawn as an empty box.
bool simplifiedChineseFaceInstalled();
// What the player is told when no such face is installed: how this system
// gets one, in Chinese and in English (GBK).
std::string missingSimplifiedChineseFontReport();
