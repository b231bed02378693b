/*
 * Takes a connection through a proxy handshake driven by socket notifications. Connect records the
 * target and starts a TCP connect to the proxy, OnConnect sends the first request, and OnReceive
 * passes each answer to the reader for the proxy type until m_operation is back to none. While
 * m_operation is set it blocks the public Send and Receive, so the handshake itself calls the base
 * class versions. m_progress tells which answer is awaited. The proxy settings are read again at
 * each step, so they must be set before Connect and stay unchanged until the tunnel stands.
 */
#include "connection/AsyncProxySocket.h"

#include "core/Base64Coding.h"

#include <algorithm>
#include <cstdio>

namespace {

// A proxy's CONNECT response is a status line and a few headers; a peer that sends more before
// the blank line is not a proxy this socket can use.
constexpr std::size_t kMaxHttpResponse = 16 * 1024;

constexpr BYTE kSocks4Version = 4;
constexpr BYTE kSocks4Granted = 90;
constexpr BYTE kSocks5Version = 5;
// Shared by the SOCKS4 and SOCKS5 requests, which use the same command byte.
constexpr BYTE kSocksConnect = 1;
constexpr BYTE kSocks5NoAuthentication = 0;
constexpr BYTE kSocks5UserPassword = 2;
constexpr BYTE kSocks5UserPasswordVersion = 1;
constexpr BYTE kSocks5AddressIPv4 = 1;
constexpr BYTE kSocks5AddressName = 3;
constexpr BYTE kSocks5AddressIPv6 = 4;

void Append(std::vector<BYTE> &bytes, const void *data, std::size_t length)
{
    const auto *begin = static_cast<const BYTE *>(data);
    bytes.insert(bytes.end(), begin, begin + length);
}

void AppendText(std::vector<BYTE> &bytes, const std::string &text)
{
    Append(bytes, text.data(), text.size());
}

// The standard Base64 form on one line, as a proxy expects it in a Basic authorization. The
// coder ends a text whose input fills its last group with an "=" of its own, which goes.
bool BasicCredentials(const std::string &user, const std::string &password, std::string &credentials)
{
    const std::string plain = user + ":" + password;
    std::vector<BYTE> text;
    CBase64Coding coder;
    if (!coder.EncodeBytes(std::vector<BYTE>(plain.begin(), plain.end()), text))
        return false;
    // For example "a:b" is three bytes and fills one group, so its four characters are followed by
    // the extra "=", which is removed. With "a:bc" the padding is part of the standard form and
    // stays.
    if (plain.size() % 3 == 0 && !text.empty() && text.back() == '=')
        text.pop_back();
    credentials.assign(text.begin(), text.end());
    return true;
}

// A dotted IPv4 address as it is, or the first IPv4 address of a host name.
bool ResolveIPv4(const char *name, uint32_t &address)
{
    // Both paths leave the address in network byte order, the form in which the requests later
    // copy it byte for byte. A dotted address needs no lookup; a name goes through getaddrinfo,
    // which blocks the calling thread until it is answered.
    in_addr parsed{};
    if (::inet_pton(AF_INET, name, &parsed) == 1) {
        address = parsed.s_addr;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (winsock::getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return false;
    address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr;
    winsock::freeaddrinfo(found);
    return true;
}

} // namespace

CAsyncProxySocket::~CAsyncProxySocket()
{
    FreeReply();
    m_httpResponse.clear();
}

// Changes the type alone: host, port and credentials stay as an earlier call left them.
void CAsyncProxySocket::SetProxy(int type) { m_proxyType = type; }

void CAsyncProxySocket::SetProxy(int type, const std::string &host, int port)
{
    m_proxyType = type;
    m_proxyHost = host;
    m_proxyPort = port;
    // Credentials of an earlier call are no longer used once this is cleared. The overload with
    // user and password calls this one first and must set the flag again afterwards.
    m_useAuthentication = false;
}

void CAsyncProxySocket::SetProxy(int type, const std::string &host, int port, const std::string &user,
                                 const std::string &password)
{
    SetProxy(type, host, port);
    m_user = user;
    m_password = password;
    m_useAuthentication = true;
}

int CAsyncProxySocket::StartProxyConnect()
{
    if (CAsyncSocket::Connect(m_proxyHost.c_str(), static_cast<UINT>(m_proxyPort)))
        return 1;
    return GetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

BOOL CAsyncProxySocket::Connect(LPCSTR hostName, UINT port)
{
    if (m_proxyType == kNoProxy)
        return CAsyncSocket::Connect(hostName, port);
    if (!hostName) {
        winsock::WSASetLastError(WSAEINVAL);
        return FALSE;
    }
    uint32_t address = 0;
    // The name is resolved locally first, even for proxies that could do it themselves. When that
    // fails, the address stays 0 and the name is kept, which tells the request builders to let the
    // proxy resolve it.
    if (!ResolveIPv4(hostName, address)) {
        if (m_proxyType == kSocks4) { // SOCKS4 carries no names
            winsock::WSASetLastError(WSAEINVAL);
            return FALSE;
        }
        if (StartProxyConnect() < 0)
            return FALSE;
        m_targetPort = htons(static_cast<uint16_t>(port));
        m_targetAddress = 0;
        m_targetHost = hostName;
        m_operation = kOperationConnect;
        return TRUE;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    target.sin_addr.s_addr = address;
    const BOOL result = Connect(reinterpret_cast<const sockaddr *>(&target), sizeof target);
    // Set after the call because the address overload clears m_targetHost. Keeping the name lets
    // an HTTP proxy receive it in CONNECT, while the SOCKS requests prefer the address whenever it
    // is not 0.
    m_targetHost = hostName;
    return result;
}

BOOL CAsyncProxySocket::Connect(const sockaddr *address, int addressLength)
{
    if (m_proxyType == kNoProxy)
        return CAsyncSocket::Connect(address, addressLength);
    if (!address || addressLength < static_cast<int>(sizeof(sockaddr_in)) || address->sa_family != AF_INET) {
        winsock::WSASetLastError(WSAEINVAL);
        return FALSE;
    }
    const int started = StartProxyConnect();
    if (started < 0)
        return FALSE;
    const auto *target = reinterpret_cast<const sockaddr_in *>(address);
    m_targetAddress = target->sin_addr.s_addr;
    m_targetPort = target->sin_port;
    m_targetHost.clear();
    m_operation = kOperationConnect;
    // As with a plain asynchronous connect, FALSE with WSAEWOULDBLOCK means the connect is under
    // way, not that it failed. The handshake is already recorded at this point and goes on in
    // OnConnect.
    if (started == 0)
        winsock::WSASetLastError(WSAEWOULDBLOCK);
    return started == 1 ? TRUE : FALSE;
}

int CAsyncProxySocket::Send(const void *buffer, int length, int flags)
{
    // Data sent now would land in the middle of the handshake and be read by the proxy as part of
    // it.
    if (m_operation != kOperationNone) {
        winsock::WSASetLastError(WSAEWOULDBLOCK);
        return SOCKET_ERROR;
    }
    return CAsyncSocket::Send(buffer, length, flags);
}

int CAsyncProxySocket::Receive(void *buffer, int length, int flags)
{
    // Bytes arriving now are the proxy's answer; an owner taking them would leave CollectReply or
    // ReceiveHttpResponse waiting for bytes that are gone.
    if (m_operation != kOperationNone) {
        winsock::WSASetLastError(WSAEWOULDBLOCK);
        return SOCKET_ERROR;
    }
    return CAsyncSocket::Receive(buffer, length, flags);
}

void CAsyncProxySocket::Close()
{
    FreeReply();
    m_httpResponse.clear();
    m_operation = kOperationNone;
    m_progress = 0;
    CAsyncSocket::Close();
}

void CAsyncProxySocket::FreeReply()
{
    m_replyBuffer.clear();
    m_replyBuffer.shrink_to_fit();
    m_replyLength = 0;
    m_replyCount = 0;
}

void CAsyncProxySocket::Fail()
{
    // Close resets m_operation, so the value is saved first for the owner's handler. Callers
    // return straight after Fail, since the handshake state is gone by then.
    const int operation = m_operation;
    Close();
    OnProxyOperationFailed(operation);
}

// Counts a partial send as a failure, since no code keeps the remainder for later. An empty
// request fails too, which is how Socks5ConnectRequest reports a name it cannot carry.
bool CAsyncProxySocket::SendWhole(const std::vector<BYTE> &request)
{
    return !request.empty() && CAsyncSocket::Send(request.data(), static_cast<int>(request.size())) ==
                                   static_cast<int>(request.size());
}

// Gathers a reply across several notifications: m_replyCount keeps its place, and each call asks
// only for the bytes still missing. A later call with a larger length keeps what has arrived, so
// after 5 bytes a call for 10 reads at most 5 more. Data behind the reply stays in the socket for
// the owner.
CAsyncProxySocket::ECollect CAsyncProxySocket::CollectReply(int length)
{
    if (static_cast<int>(m_replyBuffer.size()) < length)
        m_replyBuffer.resize(static_cast<std::size_t>(length));
    m_replyLength = length;
    // Avoids a Receive of zero bytes, whose result of 0 would be taken below for a closed
    // connection.
    if (m_replyCount >= length)
        return ECollect::Complete;
    const int received = CAsyncSocket::Receive(m_replyBuffer.data() + m_replyCount, length - m_replyCount);
    if (received == SOCKET_ERROR)
        return GetLastError() == WSAEWOULDBLOCK ? ECollect::Pending : ECollect::Failed;
    if (received == 0)
        return ECollect::Failed; // the proxy closed in the middle of its reply
    m_replyCount += received;
    return m_replyCount == length ? ECollect::Complete : ECollect::Pending;
}

void CAsyncProxySocket::SocksTunnelReady()
{
    FreeReply();
    m_operation = kOperationNone;
    m_progress = 0;
    // Called last, because the owner may send from within OnSend, and Send refuses until
    // m_operation is none.
    OnSend(0);
}

std::vector<BYTE> CAsyncProxySocket::Socks4ConnectRequest() const
{
    std::vector<BYTE> request{kSocks4Version, kSocksConnect};
    Append(request, &m_targetPort, sizeof m_targetPort);
    if (m_targetAddress != 0) {
        Append(request, &m_targetAddress, sizeof m_targetAddress);
        request.push_back(0); // empty user id
    } else {
        request.insert(request.end(), {0, 0, 0, 1}); // SOCKS4A: the proxy resolves the name
        request.push_back(0);
        AppendText(request, m_targetHost);
        request.push_back(0);
    }
    return request;
}

// A name travels with its length in front and no terminating zero: "host" on port 80 gives 5, 1,
// 0, 3, 4, the four letters, then 0, 80. The length has a single byte, hence the limit of 255.
std::vector<BYTE> CAsyncProxySocket::Socks5ConnectRequest() const
{
    std::vector<BYTE> request{kSocks5Version, kSocksConnect, 0};
    if (m_targetAddress != 0) {
        request.push_back(kSocks5AddressIPv4);
        Append(request, &m_targetAddress, sizeof m_targetAddress);
    } else {
        if (m_targetHost.size() > 255)
            return {}; // cannot be carried: the handshake fails
        request.push_back(kSocks5AddressName);
        request.push_back(static_cast<BYTE>(m_targetHost.size()));
        AppendText(request, m_targetHost);
    }
    Append(request, &m_targetPort, sizeof m_targetPort);
    return request;
}

bool CAsyncProxySocket::HttpConnectRequest(std::vector<BYTE> &request) const
{
    std::string host = m_targetHost;
    if (host.empty()) { // the target was given as an address
        char text[INET_ADDRSTRLEN] = {};
        in_addr address{m_targetAddress};
        ::inet_ntop(AF_INET, &address, text, sizeof text);
        host = text;
    }
    // The port is kept in network order and must be turned back before it is printed, giving for
    // example "example.org:443".
    const std::string target = host + ":" + std::to_string(ntohs(m_targetPort));
    std::string text = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
    if (m_useAuthentication) {
        std::string credentials;
        if (!BasicCredentials(m_user, m_password, credentials))
            return false;
        text += "Authorization: Basic " + credentials + "\r\n";
        text += "Proxy-Authorization: Basic " + credentials + "\r\n";
    }
    text += "\r\n";
    request.assign(text.begin(), text.end());
    return true;
}

void CAsyncProxySocket::OnConnect(int error)
{
    CAsyncSocket::OnConnect(error);
    // A failed TCP connect ends the operation without OnProxyOperationFailed; the owner learns of
    // it from the error its own OnConnect receives.
    if (error != 0) {
        m_operation = kOperationNone;
        m_progress = 0;
        return;
    }
    // A direct connection has no operation and needs no handshake. A progress other than 0 means
    // the first request has gone out, and it must not be sent twice.
    if (m_operation == kOperationNone || m_progress != 0)
        return;
    FreeReply();
    std::vector<BYTE> request;
    switch (m_proxyType) {
    case kSocks4:
    case kSocks4a:
        request = Socks4ConnectRequest();
        break;
    case kSocks5:
        // The greeting lists the methods offered, preceded by their number. Without credentials
        // only "no authentication" is offered, so the proxy has no reason to ask for a password.
        if (m_useAuthentication)
            request = {kSocks5Version, 2, kSocks5UserPassword, kSocks5NoAuthentication};
        else
            request = {kSocks5Version, 1, kSocks5NoAuthentication};
        break;
    case kHttp11:
        if (!HttpConnectRequest(request)) {
            Fail();
            return;
        }
        break;
    default:
        return;
    }
    if (!SendWhole(request)) {
        Fail();
        return;
    }
    // Set only after the request has gone out whole; OnReceive treats data that arrives at
    // progress 0 as a failure.
    m_progress = 1;
}

void CAsyncProxySocket::OnReceive(int error)
{
    CAsyncSocket::OnReceive(error);
    if (m_operation == kOperationNone)
        return; // the data is the owner's
    if (m_progress == 0) {
        Fail(); // the proxy spoke before it was asked
        return;
    }
    switch (m_proxyType) {
    case kSocks4:
    case kSocks4a:
        ReceiveSocks4Reply();
        break;
    case kSocks5:
        ReceiveSocks5Reply();
        break;
    case kHttp11:
        ReceiveHttpResponse();
        break;
    default:
        break;
    }
}

void CAsyncProxySocket::ReceiveSocks4Reply()
{
    // A SOCKS4 reply has a fixed eight bytes. Only the first two are judged, but all eight must be
    // taken, or the rest would reach the owner as data from the target.
    const ECollect collected = CollectReply(8);
    if (collected == ECollect::Pending)
        return;
    if (collected == ECollect::Failed || m_replyBuffer[0] != 0 || m_replyBuffer[1] != kSocks4Granted) {
        Fail();
        return;
    }
    SocksTunnelReady();
}

bool CAsyncProxySocket::SendSocks5Step(int progress)
{
    // The previous reply must go before the next is collected. Otherwise its count would remain
    // and CollectReply would report the old bytes as the new answer.
    FreeReply();
    std::vector<BYTE> request;
    if (progress == 2) {
        // User name and password are each preceded by a single length byte.
        if (m_user.size() > 255 || m_password.size() > 255)
            return false; // cannot be carried
        request = {kSocks5UserPasswordVersion, static_cast<BYTE>(m_user.size())};
        AppendText(request, m_user);
        request.push_back(static_cast<BYTE>(m_password.size()));
        AppendText(request, m_password);
    } else {
        request = Socks5ConnectRequest();
    }
    if (!SendWhole(request))
        return false;
    m_progress = progress;
    return true;
}

void CAsyncProxySocket::ReceiveSocks5Reply()
{
    // Progress 1 awaits the proxy's choice of method, progress 2 its verdict on the password; both
    // answers are two bytes long. From either the handshake moves to progress 3, the connect
    // request, and step 2 is skipped when the proxy wants no authentication.
    if (m_progress == 1 || m_progress == 2) {
        const ECollect collected = CollectReply(2);
        if (collected == ECollect::Pending)
            return;
        // Stays false for a failed read, a wrong version, a method that was not offered, a
        // rejected password or a request that could not be sent, so that all of them end in the
        // one Fail below.
        bool sent = false;
        if (collected == ECollect::Complete && m_progress == 1 && m_replyBuffer[0] == kSocks5Version) {
            if (m_replyBuffer[1] == kSocks5NoAuthentication)
                sent = SendSocks5Step(3);
            else if (m_replyBuffer[1] == kSocks5UserPassword && m_useAuthentication)
                sent = SendSocks5Step(2);
        } else if (collected == ECollect::Complete && m_progress == 2 && m_replyBuffer[1] == 0) {
            sent = SendSocks5Step(3);
        }
        if (!sent)
            Fail();
        return;
    }
    // The connect reply: its first five bytes tell its length.
    ECollect collected = CollectReply(std::max(m_replyLength, 5));
    // Length 5 marks the first stage. Once the full length is known, m_replyLength holds it (at
    // least 7), so a later notification resumes there through std::max and does not judge the
    // header again.
    if (collected == ECollect::Complete && m_replyLength == 5) {
        if (m_replyBuffer[0] != kSocks5Version || m_replyBuffer[1] != 0) {
            Fail();
            return;
        }
        // The full length is four leading bytes, the address and a two-byte port: 4 + 4 + 2 = 10
        // for IPv4 and 4 + 16 + 2 = 22 for IPv6. A name adds its length byte, so one of 9
        // characters gives 7 + 9 = 16.
        int length;
        switch (m_replyBuffer[3]) {
        case kSocks5AddressIPv4:
            length = 10;
            break;
        case kSocks5AddressName:
            length = 7 + m_replyBuffer[4];
            break;
        case kSocks5AddressIPv6:
            length = 22;
            break;
        default:
            Fail(); // an address type this socket cannot size
            return;
        }
        collected = CollectReply(length);
    }
    if (collected == ECollect::Pending)
        return;
    if (collected == ECollect::Failed) {
        Fail();
        return;
    }
    SocksTunnelReady();
}

void CAsyncProxySocket::ReceiveHttpResponse()
{
    static const std::string kStart = "HTTP/";
    for (;;) {
        char byte;
        // Read one byte at a time because the length of the response is unknown beforehand. A
        // larger read could swallow the first bytes of the tunnel, which belong to the owner.
        const int received = CAsyncSocket::Receive(&byte, 1);
        if (received == SOCKET_ERROR && GetLastError() == WSAEWOULDBLOCK)
            return; // the rest comes with a later notification
        if (received != 1) {
            Fail();
            return;
        }
        m_httpResponse += byte;
        const std::size_t size = m_httpResponse.size();
        // Checked on each byte, so a peer that does not speak HTTP fails at its first wrong
        // character. While fewer than five characters are there, only that many are compared.
        if (size > kMaxHttpResponse || m_httpResponse.compare(0, std::min(size, kStart.size()), kStart, 0,
                                                              std::min(size, kStart.size())) != 0) {
            Fail();
            return;
        }
        const std::size_t lineEnd = m_httpResponse.find("\r\n");
        // True only when the byte just read completes the first line end, so the status is judged
        // once. In "HTTP/1.1 200 OK" the first blank is at index 8 and the character at 9 is "2",
        // which passes; a 407 fails here without waiting for its headers.
        if (lineEnd != std::string::npos && lineEnd == size - 2) { // the status line is complete: 2xx?
            const std::size_t blank = m_httpResponse.find(' ');
            if (blank == std::string::npos || blank >= lineEnd || m_httpResponse[blank + 1] != '2') {
                Fail();
                return;
            }
        }
        if (size >= 4 && m_httpResponse.compare(size - 4, 4, "\r\n\r\n") == 0) {
            // No OnSend follows here, unlike for SOCKS. This runs inside the base OnReceive, so
            // the owner's override sees the operation at none when that call returns.
            m_operation = kOperationNone;
            m_progress = 0;
            FreeReply();
            m_httpResponse.clear();
            return; // the tunnel stands; what follows is the owner's
        }
    }
}
