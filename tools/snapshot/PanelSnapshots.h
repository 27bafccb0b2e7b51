#pragma once

#include "Snapshot.h"

class DynamicsPanel;

// The module panels as snapshot components. Each is shown the way the editor runs it: the test
// signal keeps playing and the panel gets its refresh tick every 16 ms, after a pre-roll long
// enough to fill the scopes' history.
std::vector<SnapshotComponent> panelSnapshots();

// The needle meter moves only when the scope paints: a pre-roll paints it offscreen on every tick.
void paintScopeOffscreen (DynamicsPanel& panel);
