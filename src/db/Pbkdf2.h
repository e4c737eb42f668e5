#pragma once

#include <QByteArray>
#include <QList>

// PBKDF2 with HMAC-SHA-256 (RFC 8018), the derivation of the workgroup file's password hashes. The
// rounds are the cost of a check by design, so each round does no more than the two SHA-256 blocks
// it must: the key's inner and outer blocks are hashed once, not once per round.
namespace Pbkdf2 {

// How the rounds compress their SHA-256 blocks: in portable code, or by the processor's SHA
// extensions (x86-64). Both give the same keys.
enum class Compression { Portable, ShaExtensions };

// The ways this processor offers, the fastest last.
QList<Compression> available();

// The first 32-byte block of the key derived from `password` and `salt` in `rounds` rounds; fewer
// than one round count as one. The first form takes the fastest way.
QByteArray hmacSha256(const QByteArray& password, const QByteArray& salt, int rounds);
QByteArray hmacSha256(const QByteArray& password, const QByteArray& salt, int rounds, Compression how);

} // namespace Pbkdf2
