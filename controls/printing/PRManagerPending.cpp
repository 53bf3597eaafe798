// Handlers still being written (replaced file by file).
#include "controls/printing/KvPRManager.h"
namespace tessaly {
// Each handler from here down to btnHeader_Click has an empty body: the event is accepted and no
// field, box or state of the control changes.
void KvPRManager::cmbRevertPrinter_Change() {}
void KvPRManager::cmbUsePrinter_Click() {}
void KvPRManager::btnPrinterSetup_Click() {}
void KvPRManager::btnPrint_Click() {}
void KvPRManager::btnPrintCancel_Click() {}
void KvPRManager::btnPreviewPrior_Click() {}
void KvPRManager::btnPreviewNext_Click() {}
void KvPRManager::btnPreview_Click() {}
void KvPRManager::UserControl_Resize() {}
void KvPRManager::btnLoadPrintConfig_Click() {}
void KvPRManager::btnSavePrintConfig_Click() {}
// The bool& argument is left as the caller passed it, so no value is refused here; the same holds
// for the other Validate handlers below.
void KvPRManager::txtMargins_Validate(int, bool&) {}
void KvPRManager::cmbUnits_Click() {}
void KvPRManager::cmbUnits_Change() {}
void KvPRManager::txtInternalMargin_Validate(bool&) {}
void KvPRManager::txtFontSize_Validate(bool&) {}
void KvPRManager::txtFrameWidth_Change() {}
void KvPRManager::txtFrameWidth_Validate(bool&) {}
void KvPRManager::txtLines_Change() {}
void KvPRManager::txtLines_Validate(bool&) {}
void KvPRManager::optTextPosition_Click(int) {}
void KvPRManager::txtRows_Change(int) {}
void KvPRManager::txtRows_Validate(int, bool&) {}
void KvPRManager::txtCopies_Validate(bool&) {}
void KvPRManager::UpDown_Change(QLineEdit*) {}
void KvPRManager::optOrientation_Click(int) {}
void KvPRManager::btnHeader_Click(qint16) {}
// Answers false on every call, without reading the printer.
bool KvPRManager::IsPrinterAccessible() const { return false; }
void KvPRManager::ShowPrinterInformation(bool) {}
// Gives back an empty QVariant, whose toString() is an empty string.
QVariant KvPRManager::GetPrinterPaperSize() { return {}; }
void KvPRManager::GetPrinterDetails() {}
void KvPRManager::PrinterSetOrientation(qint32) {}
// Gives an empty QString for any band index; btnHeader_Click writes this result into
// txtHFDisplay[Index].
QString KvPRManager::bandSummary(int) const { return {}; }
// The set-up and refresh steps from here to the end have empty bodies and return at once.
void KvPRManager::InitializeControl() {}
void KvPRManager::initLayouts() {}
void KvPRManager::copiesProbe() {}
void KvPRManager::followPrinterOrientation() {}
void KvPRManager::showPrinterMessage() {}
void KvPRManager::CompleteConfigChange() {}
void KvPRManager::refreshKeptValues() {}
void KvPRManager::applyLoadedChecks() {}
void KvPRManager::restoreDefaultPrinter() {}
}
