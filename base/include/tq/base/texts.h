#pragma once
// The texts the object base shows the user or a program's author, one table: call sites name them.
#include <string_view>

namespace tq::basetext {

// The caption of the notice of an external reference that no search folder resolves.
inline constexpr std::string_view UnresolvedExternal = "Unresolved external reference";
// Before the path of a base that holds expression trees, opened by a program that did not install
// the language.
inline constexpr std::string_view LanguageNotInstalled =
    "The expression language is not installed (tq::InstallLanguage() must be called before a base "
    "holding expressions is opened): ";

// Why a base file is refused: the text after ": " in the open error, and the base's last error.
// Parts of one text are named after the piece they end with; the varying values go between them.
inline constexpr std::string_view NoRegularFile = "the path names no regular file";
inline constexpr std::string_view AlreadyOpenForWriting = "the base is already open for writing";
inline constexpr std::string_view LockNotTaken = "the lock of the file could not be taken: ";
inline constexpr std::string_view TooManyBases = "too many bases are open";
inline constexpr std::string_view NotABase = "the file is not a base";
inline constexpr std::string_view NewerFormat = "the file is of a newer format (";
inline constexpr std::string_view ReadsUpTo = "; this program reads up to ";
inline constexpr std::string_view UnknownFormat = "the file is of an unknown format (";
inline constexpr std::string_view FormatEnd = ")";
inline constexpr std::string_view RowOfWrongType = "a record row holds a value of the wrong type";
inline constexpr std::string_view RowOutOfRange = "a record row holds an identifier, kind, class or flags out of range";
inline constexpr std::string_view Record = "record ";
inline constexpr std::string_view StoredTwice = " is stored twice";
inline constexpr std::string_view DoesNotDecompress = " does not decompress";
inline constexpr std::string_view ChecksumOfRecord = "the checksum of record ";
inline constexpr std::string_view DoesNotMatch = " does not match";
inline constexpr std::string_view NotOpened = "the file could not be opened";
inline constexpr std::string_view NotRead = "the file could not be read";
inline constexpr std::string_view StructureCheckFailed = "the structural check of the file failed";
inline constexpr std::string_view MetaNotRead = "the meta table could not be read";
inline constexpr std::string_view MetaDamaged = "the meta table is damaged";
inline constexpr std::string_view RecordsNotRead = "the records could not be read";

}  // namespace tq::basetext
