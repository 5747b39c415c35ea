#pragma once
// Folding save batches together when the writer is behind: the later batch's
// whole records win, so one write of the fold leaves the store exactly as
// writing both batches in order would.

#include "server/WorldRecords.h"

namespace poromina::server {

void merge_later_changes(WorldChanges& earlier, WorldChanges&& later);

}  // namespace poromina::server
