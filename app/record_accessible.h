// The record box as screen readers see it. An appended entry keeps its inner
// line ends as line separators (one paragraph and one layout per entry instead
// of one per line); Qt's own interface for a QPlainTextEdit would show those
// raw. This one gives every line end as "\n" and takes each line for a
// paragraph, so the record reads as it did when every line was a paragraph;
// otherwise it answers as Qt's own does.
#pragma once

// Makes the interface the one Qt gives for every RecordBox; once is enough.
void installRecordAccessible();
