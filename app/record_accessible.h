// The record box as screen readers see it. An appended entry keeps its inner
// line ends as line separators (one paragraph and one layout per entry instead
// of one per line); Qt's own interface for a QPlainTextEdit would show those
// raw. This one gives every line end as "\n" and takes each line for a
// paragraph, so a screen reader meets the record line by line as the player
// reads it. It finds words, sentences and lines as Qt does, through Qt's public
// text classes alone, and the units before and after an offset the same way on
// every Qt version; otherwise it answers as Qt's own does.
#pragma once

// Makes the interface the one Qt gives for every RecordBox; once is enough.
void installRecordAccessible();
