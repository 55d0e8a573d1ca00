// Title configuration: the stages that adapt an installed title to its search engine and to
// the user's machine. The install sequence includes this one header.
//
//   database_list.h   QDEX.DB and STARTUP.CFG
//   annotations.h     layout probe, single-directory clean-up, annotation collection
//   notices.h         update notices from STEXT.DAT, the help topic
//   word_processor.h  the default word processor and its profile entries
//   fonts.h           the required TrueType faces
#pragma once

#include "setup/titlecfg/annotations.h"
#include "setup/titlecfg/database_list.h"
#include "setup/titlecfg/fonts.h"
#include "setup/titlecfg/notices.h"
#include "setup/titlecfg/word_processor.h"
