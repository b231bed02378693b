#pragma once
// Texts of documents as the telephony server sends them, for the tests, the benchmark and the
// fuzz corpus: the wire form of both protocols, declared ISO-8859-1, without framing.

#include <string>

namespace testing_documents {

inline constexpr const char *kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";

// A KTP document of `commandType` with `data` inside `commandData`. `rootPrefix` ("c") gives the
// prefixed document element in the namespace "C".
std::string KTPDocument(const std::string &commandType, const std::string &data,
                        const std::string &protocol = "KTP", const std::string &rootPrefix = "");
// A ZRI answer: the document element in the default namespace "C", a session id and one command
// of `type` (attribute xsi:type) with `echo` (left out when null) holding `body`.
std::string ZRIDocument(const std::string &type, const char *echo, const std::string &body);

// A callUpdate of a ringing incoming call, as the server reports it; `index` varies the call.
std::string CallUpdateDocument(int index);
// A group directory answer ("GroupPhoneDirectoryGetListResponse18") of `rows` rows of six columns.
std::string GroupDirectoryDocument(int rows);
// A password-change request as the client sends it, with its two passwords.
std::string PasswordModifyRequestDocument(const std::string &oldPassword, const std::string &newPassword);

} // namespace testing_documents
