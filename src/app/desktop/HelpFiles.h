#pragma once

#include <QString>

namespace qm {

// The sections of the manual that the windows' Help buttons open: the manual
// has an element with the id "help-<context>" for each.
enum THelpContext : int {
    hcAdvancedEdit = 287,
    hcFontSetup = 1090,
    hcOptionsGeneral = 1150,
    hcOptionsTemplate = 1160,
    hcOptionsWarnings = 1170,
    hcTemplateEditor = 1181,
    hcGuidelineRatios = 1182,
    hcOptionsPersonalize = 1183,
    hcOptionsSample = 1184,
    hcAdjustMetrics = 1185,
    hcOptionsRebrand = 1188,
};

// Every context a window opens.
inline constexpr THelpContext kHelpContexts[] = {
    hcAdvancedEdit,    hcFontSetup,      hcOptionsGeneral,  hcOptionsTemplate,
    hcOptionsWarnings, hcTemplateEditor, hcGuidelineRatios, hcOptionsPersonalize,
    hcOptionsSample,   hcAdjustMetrics,  hcOptionsRebrand,
};

// The program's manual as HTML beside the program: the help's contents page.
QString HelpFileName();
// The manual's address at the section of aContext.
QString HelpSectionUrl(int aContext);
// Opens the help through the desktop; when the file is missing or nothing
// here opens it, says so, naming the file.
void ShowHelpContents();
// Opens the help at the section of one window or page (aContext 0: at the
// top). The desktop's opener gets a small page that forwards the browser to
// the section, because an opener hands the browser a file without the
// address's "#section" part. When the manual is missing, or the opener
// ends without opening it, says so.
void ShowHelpContext(int aContext);

}  // namespace qm
