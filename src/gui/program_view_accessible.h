#pragma once

class DocumentOffsets;
class ProgramView;

// The editor speaks to assistive technology as a standard text editor does: its text,
// caret and selection through Qt's text interface. The text is read from the document
// when asked, a piece at a time, so a large program costs nothing until it is read.
void install_program_view_accessibility();

// The offsets of the view's document, made the first time someone asks.
DocumentOffsets& program_view_offsets(ProgramView* view);
