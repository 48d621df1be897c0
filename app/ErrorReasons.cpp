/*
 * Translates failures between Linux errno values and Windows error codes, and turns a code into a
 * log phrase in the user's language. An errno goes through win32FromErrno to a code, reason looks
 * up the text of that code, and composeLogText joins the text with a label, a path and a status.
 * errnoFromWin32 leads back, but several errno values share one code, so it can return a different
 * errno from the one that went in. The tables are constant and no function keeps state, so calls
 * may come in any order.
 */
#include "app/ErrorReasons.h"

#include <cerrno>

namespace {

// Language index -> column of the reason table: en, de, fr, ja, es, it, nl (the m_nLanguage order).
constexpr int kLanguages = 7;

// One code with its text in every language. The position in text is the language number, so a new
// row needs all its texts in exactly that order: a missing one leaves a null pointer at the end of
// the array, and two exchanged ones show the wrong language, both without a compile error.
struct ReasonRow
{
    // Compared for equality only, and the first match is taken. Rows may therefore stand in any
    // order, but a second row for the same code would never be shown.
    uint32_t code;
    // Zero-terminated UTF-16 literals. No length is kept, so the terminator is what ends the
    // conversion to QString.
    const char16_t* text[kLanguages];
};

// Each reason describes its own code. Texts keep their leading and trailing blanks: the log
// shows them as they are.
constexpr ReasonRow kReasons[] = {
    {1, // ERROR_INVALID_FUNCTION
     {u" Due to incorrect function. ",
      u" Wegen einer unzulässigen Funktion. ",
      u" En raison d'une fonction incorrecte. ",
      u" 関数が正しくありません。 ",
      u" Debido a una función incorrecta. ",
      u" A causa di una funzione non corretta. ",
      u" Wegens een onjuiste functie. "}},
    {2, // ERROR_FILE_NOT_FOUND
     {u" Due to system cannot find the file specified. ",
      u" Da das System die angegebene Datei nicht finden kann. ",
      u" En raison du système ne peut pas trouver le fichier spécifié. ",
      u" システムが指定されたファイルを見つけられませんでした。 ",
      u" Debido a que el sistema no puede encontrar el archivo especificado.",
      u" A causa del sistema non riesce a trovare il file specificato. ",
      u" Wegens systeem kan het opgegeven bestand niet worden gevonden."}},
    {3, // ERROR_PATH_NOT_FOUND
     {u" Due to system cannot find the path specified. ",
      u" Da das System den angegebenen Pfad nicht finden kann. ",
      u" En raison du système ne peut pas trouver le chemin spécifié. ",
      u" システムが指定されたパスを見つけられませんでした。 ",
      u" Debido a que el sistema no puede encontrar la ruta especificada. ",
      u" A causa del sistema non riesce a trovare il percorso specificato. ",
      u" Wegens systeem kan het opgegeven pad niet worden gevonden. "}},
    {4, // ERROR_TOO_MANY_OPEN_FILES
     {u" Due to system cannot open the file. ",
      u" Aufgrund des Systems kann die Datei nicht geöffnet werden. ",
      u" En raison du système ne peut pas ouvrir le fichier. ",
      u" システムがそのファイルを開くことができません。 ",
      u"Debido a que el sistema no puede abrir el archivo. ",
      u" A causa del sistema non è possibile aprire il file. ",
      u" Wegens systeem kan het bestand niet worden geopend. "}},
    {5, // ERROR_ACCESS_DENIED
     {u" Due to Access is denied. ",
      u" Wegen Zugriff verweigert. ",
      u" En raison de l'accès est refusé. ",
      u" アクセスが拒否されました。 ",
      u"Debido a Acceso denegado. ",
      u" A causa dell'accesso negato. ",
      u" Wegens Toegang geweigerd. "}},
    {6, // ERROR_INVALID_HANDLE
     {u" Due to the handle is invalid. ",
      u" Da das Handle ungültig ist. ",
      u" En raison du descripteur non valide. ",
      u" ハンドルが無効です。 ",
      u" Debido a que el identificador no es válido. ",
      u" A causa dell'handle non valido. ",
      u" Wegens ongeldige ingang. "}},
    {7, // ERROR_ARENA_TRASHED
     {u" Due to storage control blocks were destroyed. ",
      u" Durch die Lagerung wurden Kontrollblöcke zerstört. ",
      u" En raison du stockage, des blocs de contrôle ont été détruits. ",
      u" ストレージ制御ブロックが破壊されました。 ",
      u"Debido a los bloques de control de almacenamiento fueron destruidos. ",
      u"A causa del controllo dello stoccaggio, i blocchi sono stati distrutti. ",
      u" Vanwege opslag werden controleblokken vernietigd. "}},
    {12, // ERROR_INVALID_ACCESS
     {u" Due to access code is invalid. ",
      u" Da der Zugriffscode ungültig ist. ",
      u" En raison du code d'accès non valide. ",
      u" アクセス コードが無効です。 ",
      u" Debido a que el código de acceso no es válido. ",
      u" A causa del codice di accesso non valido. ",
      u" Wegens ongeldige toegangscode. "}},
    {13, // ERROR_INVALID_DATA
     {u" Due to data is invalid. ",
      u"Da die Daten ungültig sind. ",
      u"En raison de données est invalide. ",
      u" データが無効です。 ",
      u"Debido a que los datos no son válidos.",
      u"A causa di dati non validi. ",
      u" Vanwege gegevens is ongeldig. "}},
    {17, // ERROR_NOT_SAME_DEVICE
     {u" Due to system cannot move the file to a different disk drive. ",
      u" Da das System die Datei nicht auf ein anderes Laufwerk verschieben kann. ",
      u" En raison du système ne peut pas déplacer le fichier vers un autre lecteur. ",
      u" システムはファイルを別のディスク ドライブに移動できません。 ",
      u" Debido a que el sistema no puede mover el archivo a otra unidad de disco. ",
      u" A causa del sistema non può spostare il file su un'altra unità disco. ",
      u" Wegens systeem kan het bestand niet naar een ander station verplaatsen. "}},
    {18, // ERROR_NO_MORE_FILES
     {u"There are no more files. ",
      u"Es sind keine Dateien mehr vorhanden. ",
      u"Il n'y a plus de fichiers. ",
      u"これ以上ファイルがありません ",
      u"No hay más archivos.",
      u"Non ci sono più file. ",
      u"Er zijn geen bestanden meer."}},
    {19, // ERROR_WRITE_PROTECT
     {u" Due to media is write protected. ",
      u" Da der Datenträger schreibgeschützt ist. ",
      u" En raison du support protégé en écriture. ",
      u" メディアは書き込み禁止になっています。 ",
      u" Debido a que el medio está protegido contra escritura. ",
      u" A causa del supporto protetto da scrittura. ",
      u" Wegens schrijfbeveiligd medium. "}},
    {20, // ERROR_BAD_UNIT
     {u" Due to system cannot find the device specified. ",
      u"Aufgrund des Problems, dass das System das angegebene Gerät nicht finden kann. ",
      u"En raison du système ne peut pas trouver le périphérique spécifié. ",
      u"指定されたデバイスが見つからないため",
      u"Debido a que el sistema no puede encontrar el dispositivo especificado.",
      u"A causa del sistema non riesce a trovare il dispositivo specificato. ",
      u"Wegens systeem kan het gespecificeerde apparaat niet vinden. "}},
    {23, // ERROR_CRC
     {u" Due to data error (cyclic redundancy check). ",
      u" Wegen eines Datenfehlers (CRC-Prüfung). ",
      u" En raison d'une erreur de données (contrôle de redondance cyclique). ",
      u" データ エラー (巡回冗長検査) です。 ",
      u" Debido a un error de datos (comprobación de redundancia cíclica). ",
      u" A causa di un errore di dati (controllo ciclico di ridondanza). ",
      u" Wegens gegevensfout (cyclische redundantiecontrole). "}},
    {29, // ERROR_WRITE_FAULT
     {u" Due to system cannot write to the device specified. ",
      u" Da das System nicht auf das angegebene Gerät schreiben kann. ",
      u" En raison du système ne peut pas écrire sur le périphérique spécifié. ",
      u" システムは指定されたデバイスに書き込めません。 ",
      u" Debido a que el sistema no puede escribir en el dispositivo especificado. ",
      u" A causa del sistema non può scrivere sul dispositivo specificato. ",
      u" Wegens systeem kan niet naar het opgegeven apparaat schrijven. "}},
    {31, // ERROR_GEN_FAILURE
     {u" Due to device attached to the system is not functioning. ",
      u" Da ein mit dem System verbundenes Gerät nicht funktioniert. ",
      u" En raison d'un périphérique connecté au système qui ne fonctionne pas. ",
      u" システムに接続されたデバイスが機能していません。 ",
      u" Debido a que un dispositivo conectado al sistema no funciona. ",
      u" A causa di un dispositivo collegato al sistema non funzionante. ",
      u" Wegens niet-werkend apparaat dat op het systeem is aangesloten. "}},
    {32, // ERROR_SHARING_VIOLATION
     {u" Due to file being used by another process. ",
      u"Da die Datei von einem anderen Prozess verwendet wird. ",
      u"En raison du fichier utilisé par un autre processus. ",
      u" ファイルが他のプロセスによって使用されています。 ",
      u"Debido a que el archivo está siendo utilizado por otro proceso.",
      u"A causa del file utilizzato da un altro processo. ",
      u"Omdat het bestand door een ander proces wordt gebruikt."}},
    {36, // ERROR_SHARING_BUFFER_EXCEEDED
     {u" Due to too many files opened for sharing. ",
      u" Da zu viele Dateien zur gemeinsamen Nutzung geöffnet sind. ",
      u" En raison d'un trop grand nombre de fichiers ouverts pour le partage. ",
      u" 共有用に開かれているファイルが多すぎます。 ",
      u" Debido a demasiados archivos abiertos para compartir. ",
      u" A causa di troppi file aperti per la condivisione. ",
      u" Wegens te veel bestanden geopend voor delen. "}},
    {38, // ERROR_HANDLE_EOF
     {u" Due to Reached the end of the file. ",
      u"Aufgrund: Das Ende der Datei wurde erreicht. ",
      u"En raison de atteint la fin du fichier. ",
      u" ファイルの終端に到達したため。 ",
      u"Debido a Llegó al final del archivo.",
      u"A causa di Raggiunta la fine del file. ",
      u"Wegens Einde van het bestand bereikt."}},
    {39, // ERROR_HANDLE_DISK_FULL
     {u" Due to disk is full. ",
      u"Weil die Festplatte voll ist. ",
      u"En raison du disque est plein. ",
      u"ディスクが満杯です。 ",
      u"Debido a que el disco está lleno.",
      u"A causa del disco è pieno. ",
      u"Wegens schijf is vol."}},
    {112, // ERROR_DISK_FULL
     {u" Due to disk is full. ",
      u"Weil die Festplatte voll ist. ",
      u"En raison du disque est plein. ",
      u"ディスクが満杯です。 ",
      u"Debido a que el disco está lleno.",
      u"A causa del disco è pieno. ",
      u"Wegens schijf is vol."}},
    {123, // ERROR_INVALID_NAME
     {u" Due to filename, directory name, or volume label syntax is incorrect. ",
      u"Aufgrund des Dateinamens, des Verzeichnisnamens oder der Datenträgerbezeichnung ist die Syntax falsch. ",
      u"En raison d'un nom de fichier, d'un nom de répertoire ou d'une syntaxe d'étiquette de volume incorrecte. ",
      u" ファイル名、ディレクトリ名、またはボリュームラベルの構文が正しくないためです。 ",
      u"Debido a que el nombre del archivo, el nombre del directorio o la sintaxis de la etiqueta del volumen es incorrecta.",
      u"A causa del nome del file, del nome della directory o della sintassi dell'etichetta del volume non è corretto. ",
      u"Omdat de syntaxis van de bestandsnaam, de mapnaam of het volumelabel onjuist is."}},
    {145, // ERROR_DIR_NOT_EMPTY
     {u" The directory is not empty. ",
      u"Das Verzeichnis ist nicht leer. ",
      u"Le répertoire n'est pas vide. ",
      u" ディレクトリは空ではありません。 ",
      u"El directorio no está vacío.",
      u"La cartella non è vuota. ",
      u"De map is niet leeg."}},
    {1008, // ERROR_NO_TOKEN
     {u"An attempt was made to reference a token that does not exist. ",
      u"Es wurde versucht, auf ein nicht vorhandenes Token zu verweisen. ",
      u"Tentative de référencement d'un jeton qui n'existe pas. ",
      u"存在しないトークンを参照しようとしました。 ",
      u"Se intentó hacer referencia a un token que no existe.",
      u"È stato effettuato un tentativo di fare riferimento a un token che non esiste. ",
      u"Er is geprobeerd te verwijzen naar een token dat niet bestaat."}},
};

// How the failures of Linux system calls read as Windows error codes. The erasers store the
// Windows code of a failed step; this table is the only translation between the two.
//
//   errno                    Windows code                     why
//   EACCES, EPERM, EISDIR    5   ERROR_ACCESS_DENIED          no right to open, write or remove
//   EBUSY, ETXTBSY           32  ERROR_SHARING_VIOLATION      in use (mounted, running, locked)
//   ENOENT                   2   ERROR_FILE_NOT_FOUND
//   ENOTDIR                  3   ERROR_PATH_NOT_FOUND         a folder of the path is missing
//   EMFILE, ENFILE           4   ERROR_TOO_MANY_OPEN_FILES
//   EBADF                    6   ERROR_INVALID_HANDLE
//   EXDEV                    17  ERROR_NOT_SAME_DEVICE        rename across file systems
//   EROFS                    19  ERROR_WRITE_PROTECT          read-only medium or mount
//   ENODEV, ENXIO            20  ERROR_BAD_UNIT               the device is gone
//   ENOMEDIUM                21  ERROR_NOT_READY
//   EIO                      23  ERROR_CRC                    the device failed to read or write
//   ENOTSUP, EOPNOTSUPP      50  ERROR_NOT_SUPPORTED
//   EINVAL                   87  ERROR_INVALID_PARAMETER
//   ENOSPC, EDQUOT           112 ERROR_DISK_FULL
//   ENAMETOOLONG, EILSEQ     123 ERROR_INVALID_NAME           a name the file system refuses
//   ENOTEMPTY                145 ERROR_DIR_NOT_EMPTY
//   EEXIST                   183 ERROR_ALREADY_EXISTS
//   EFBIG                    223 ERROR_FILE_TOO_LARGE
//   anything else            0x20000000 | errno               (no reason text)
struct ErrnoRow
{
    // Written with the errno macro, because the bare numbers overlap with Windows codes of another
    // meaning: EIO is 5 on Linux, while 5 as a Windows code is access denied.
    int err;
    // May repeat from row to row. A code listed here need not have a text: EEXIST translates to
    // kAlreadyExists, for which kReasons has no row, so the log side must cope with a translated
    // code that has no reason.
    uint32_t code;
};

// The order counts where a code repeats. A search by code stops at the first row, so access denied
// leads back to EACCES, a sharing violation to EBUSY, a full disk to ENOSPC and an invalid name to
// ENAMETOOLONG. Moving EPERM above EACCES would change what errnoFromWin32 returns and leave
// win32FromErrno as it is. ENOTSUP and EOPNOTSUPP are the same number on Linux; their rows carry
// the same code, so it makes no difference that the first one always matches.
constexpr ErrnoRow kErrnoCodes[] = {
    {EACCES, ErrorReasons::kAccessDenied},
    {EPERM, ErrorReasons::kAccessDenied},
    {EISDIR, ErrorReasons::kAccessDenied},
    {EBUSY, ErrorReasons::kSharingViolation},
    {ETXTBSY, ErrorReasons::kSharingViolation},
    {ENOENT, ErrorReasons::kFileNotFound},
    {ENOTDIR, ErrorReasons::kPathNotFound},
    {EMFILE, ErrorReasons::kTooManyOpenFiles},
    {ENFILE, ErrorReasons::kTooManyOpenFiles},
    {EBADF, ErrorReasons::kInvalidHandle},
    {EXDEV, ErrorReasons::kNotSameDevice},
    {EROFS, ErrorReasons::kWriteProtect},
    {ENODEV, ErrorReasons::kBadUnit},
    {ENXIO, ErrorReasons::kBadUnit},
    {ENOMEDIUM, ErrorReasons::kNotReady},
    {EIO, ErrorReasons::kCrc},
    {ENOTSUP, ErrorReasons::kNotSupported},
    {EOPNOTSUPP, ErrorReasons::kNotSupported},
    {EINVAL, ErrorReasons::kInvalidParameter},
    {ENOSPC, ErrorReasons::kDiskFull},
    {EDQUOT, ErrorReasons::kDiskFull},
    {ENAMETOOLONG, ErrorReasons::kInvalidName},
    {EILSEQ, ErrorReasons::kInvalidName},
    // A path refused because its last name is a symbolic link (opened without following it).
    {ELOOP, ErrorReasons::kInvalidName},
    {ENOTEMPTY, ErrorReasons::kDirNotEmpty},
    {EEXIST, ErrorReasons::kAlreadyExists},
    {EFBIG, ErrorReasons::kFileTooLarge},
};

} // namespace

// Finds the phrase for a Windows code. The empty optional means that the table has no row for the
// code, which a caller can tell apart from a text. This happens for 0, for codes that carry
// kErrnoFlag and for some ordinary ones such as 87, which win32FromErrno gives for EINVAL.
std::optional<QString> ErrorReasons::reason(uint32_t code, int language)
{
    // Languages 1 to 6 have their own column; 0 and every number outside that range, such as -1 or
    // 7, use the English one, so the index below stays inside the array. The 6 is kLanguages - 1
    // written out: a further language needs both changed, or its column would never be chosen.
    const int column = language >= 1 && language <= 6 ? language : 0;
    // For code 5 and language 1 the scan stops at the access-denied row and returns its second
    // text, " Wegen Zugriff verweigert. ", with the outer blanks kept.
    for (const ReasonRow& row : kReasons)
        if (row.code == code)
            return QString::fromUtf16(row.text[column]);
    return std::nullopt;
}

// Builds one log line from texts that are already in the user's language. Nothing is trimmed or
// left out: an empty reason still leaves the separator before it, so the line has the same number
// of separators whatever the parts hold, provided the parts contain none themselves.
QString ErrorReasons::composeLogText(const QString& label, const QString& path,
                                     const QString& failedStatus, const QString& reason)
{
    // With label "File", path "/a/b", status "Failed" and the English reason for code 5, the line
    // reads "File: /a/b | Failed |  Due to Access is denied. ". The two blanks after the last bar
    // are the separator's and the leading one of the reason.
    return label + QStringLiteral(": ") + path + QStringLiteral(" | ") + failedStatus
           + QStringLiteral(" | ") + reason;
}

// Gives the Windows code for the errno of a failed call. The caller passes the value in, so it has
// to save errno before another call can overwrite it.
uint32_t ErrorReasons::win32FromErrno(int err)
{
    // Success has to stay 0. Without this test no row would match and the result would be the flag
    // alone, which reads as a failure.
    if (err == 0)
        return 0;
    for (const ErrnoRow& row : kErrnoCodes)
        if (row.err == err)
            return row.code;
    // The flag keeps an unlisted errno apart from the Windows code of the same number. EPIPE is 32
    // on Linux and becomes 0x20000020; without the flag it would read as a sharing violation. The
    // original number stays in the low bits, so nothing is lost.
    return kErrnoFlag | uint32_t(err);
}

// Undoes win32FromErrno as far as the table allows. An unlisted errno comes back exactly, a listed
// one as the first errno that shares its code: EPERM becomes access denied and returns as EACCES.
// Code that must distinguish the two has to look at the errno before it is translated.
int ErrorReasons::errnoFromWin32(uint32_t code)
{
    // Flagged codes never went through the table, so clearing the bit is enough: 0x20000020 gives
    // 32 again.
    if (code & kErrnoFlag)
        return int(code & ~kErrnoFlag);
    for (const ErrnoRow& row : kErrnoCodes)
        if (row.code == code)
            return row.err;
    // Reached for 0 and for a Windows code that no row carries, such as 1008. A result of 0
    // therefore does not prove success; the caller has to test the code itself for that.
    return 0;
}
