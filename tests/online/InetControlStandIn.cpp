// Temporary stand-in of the transfer control until the real one is merged: answers from a script.
#include "InetControlStandIn.h"

// The one script lives in a function-local static that is built on first call, so every
// InetControl instance and the test share the same state.
StandInScript& standIn() {
    static StandInScript script;
    return script;
}

struct InetControl::Impl {
    int protocol = 0;
    QString host;
    QString document;
};

InetControl::InetControl(QObject* parent) : QObject(parent), impl_(new Impl) {}
InetControl::~InetControl() {
    delete impl_;
}
int InetControl::protocol() const {
    return impl_->protocol;
}
void InetControl::setProtocol(int protocol) {
    impl_->protocol = protocol;
}
QString InetControl::remoteHost() const {
    return impl_->host;
}
void InetControl::setRemoteHost(const QString& host) {
    impl_->host = host;
}
QString InetControl::document() const {
    return impl_->document;
}
void InetControl::setDocument(const QString& document) {
    impl_->document = document;
}
// Nothing is sent: the request is appended to sent as document, method, data and headers, in call
// order, and the transfer is marked busy until the body runs short or cancel() is called.
void InetControl::execute(const QString& method, const QString& inputData, const QString& inputHeaders) {
    standIn().sent.append({impl_->document, method, inputData, inputHeaders});
    standIn().busy = true;
}
bool InetControl::stillExecuting() const {
    return standIn().busy;
}
void InetControl::cancel() {
    standIn().busy = false;
    ++standIn().cancels;
}
QString InetControl::getHeader() const {
    return standIn().header;
}
// Latin-1 maps each byte to one character, so the text has exactly as many characters as the chunk
// has bytes.
QString InetControl::getChunkText(int size) {
    return QString::fromLatin1(getChunkBytes(size));
}
// Hands the body out front to back: asking for 10 bytes with 4 left returns those 4 and, being
// short, clears busy so stillExecuting() turns false. Asking for 0 returns nothing and leaves busy
// as it was.
QByteArray InetControl::getChunkBytes(int size) {
    QByteArray chunk = standIn().body.left(size);
    standIn().body.remove(0, chunk.size());
    if (chunk.size() < size)
        standIn().busy = false;
    return chunk;
}
