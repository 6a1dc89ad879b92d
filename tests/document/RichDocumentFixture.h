#pragma once

#include "document/MorvexDocument.h"

namespace morvex::test {

// A document that exercises every part of the file form: each item kind with
// and without its optional members, texts with escapes and characters from
// every UTF-8 length, numbers with fractions, exponents and large whole
// values, comments with and without elements and replies, a workspace and
// stored bytes. Fixed ids and dates, so its text is the same in every run.
MorvexDocument richDocument();

} // namespace morvex::test
