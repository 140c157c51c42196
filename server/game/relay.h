// The lock-step update relay.
#pragma once

extern int updates_per_second;
extern int updates_this_second;
extern int update_reports;

void distribute_updates();
void store_update(int slot);
