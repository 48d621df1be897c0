#pragma once
// What the Erase Traces tab of the settings makes of the trace catalogue: the list its tree
// edits, rebuilt either from the records of the "Setting" file (the tab opens) or from the
// tab's own default states (Reset). Plain functions of the catalogue, so that the rules are
// tested without a window.
//
// The list starts with the root node (parent 0, id 0); the other nodes are copies of catalogue
// nodes that share the catalogue's path lists.

#include "traces/TraceModel.h"
#include "traces/TraceSettingFile.h"

#include <vector>

namespace tracesettings {

// The text of the root node, as the tree shows it.
QString RootName();
// The root node with the given check state.
TraceItem RootNode(int state);

// The state Reset gives a catalogue node, from the node's own state by the rules in their order.
int ResetState(const TraceItem& node);
// The state Reset forces on a shown node as its row is inserted; -1 when there is none.
int InsertionOverride(int id);

// The list of the opened tab: the root with the state of the first record (partly checked when
// there is none), then a copy of every shown catalogue node, unchecked unless a record names its
// (parent id, id); the first such record counts. Hidden catalogue nodes are not in this list.
TraceItemList LoadedList(const TraceItemList& catalogue, const std::vector<TraceSettingRecord>& records);

// The list after Reset: the root partly checked, then a copy of every catalogue node, shown or
// not, with its reset state; a shown node's insertion override comes last.
TraceItemList ResetList(const TraceItemList& catalogue);

// Why folder cannot be chosen as the Windows installation the traces pages scan (in the user's
// language, naming what is missing), empty when it can: it must be kept in the settings (at most
// 255 characters) and hold Windows\System32\config with its SOFTWARE and SYSTEM hives and a user
// hive.
QString InstallationRefusal(const QString& folder);

} // namespace tracesettings
