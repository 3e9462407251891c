#pragma once

#include <QByteArray>
#include <QString>

#include "rtl/Exceptions.h"

namespace qm {

class TTranslationRepository;
struct TRepositoryData;

QM_DECLARE_EXCEPTION(EMasterFileError, Exception);

// The translation master file: the whole repository as XML, the form in which
// translations are kept between runs.
//
//   <project>
//     <meta> version, created, modified, application, author, tool, toolversion
//            (one child element each; times as yyyy-MM-ddTHH:mm:ss.zzz, local) </meta>
//     <data>
//       <langsets> <langset lang description pluralforms contributors state/> </langsets>
//       <items>
//         <item name width height state wordwrap> <properties>
//           <property name state value> <translations>
//             <translation lang value/> </translations> </property>
//         </properties> </item>
//       </items>
//       <exclusions> <exclusion name/> </exclusions>
//     </data>
//   </project>
//
// States: langset default | included | excluded | dangling; item notused | used |
// ignored; property used | unused. Plural forms by their language-file names
// ("form2a"). Booleans are "true" or "false". Every container element may be
// empty or absent; nothing else may appear.
QByteArray WriteMasterFile(const TRepositoryData& aData);
// Raises EMasterFileError, naming the line, for anything the writer would not
// write: malformed or cut-short XML, another root, a missing or unknown value,
// an item or langset without a name, a name given twice.
TRepositoryData ReadMasterFile(const QByteArray& aXml);

// Stamps the repository's modification time and writes the file in one step: a
// failed write leaves the previous file as it was (raises EFCreateError).
void SaveMasterFile(TTranslationRepository& aRepository, const QString& aFileName);
// Reads and checks the whole file before anything of the repository changes.
void LoadMasterFile(TTranslationRepository& aRepository, const QString& aFileName);

}  // namespace qm
