#include "db/Pbkdf2.h"

#include <algorithm>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TALVO_SHA_EXTENSIONS 1
#include <cpuid.h>
#include <immintrin.h>
#endif
#include <array>

namespace {

using State = std::array<quint32, 8>;
using Block = std::array<quint32, 16>;

constexpr qsizetype kBlockBytes = 64;
constexpr qsizetype kDigestBytes = 32;

constexpr State kInitial = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::array<quint32, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr quint32 rotr(quint32 x, int n) {
    return (x >> n) | (x << (32 - n));
}

// One step of the compression, written so that eight steps in a row pass the working variables round
// by naming them in turn instead of moving them. The sums of rotations and the choice and majority
// functions are in their forms with the fewest operations.
inline void step(quint32 a, quint32 b, quint32 c, quint32& d, quint32 e, quint32 f, quint32 g, quint32& h,
                 quint32 constantAndWord) {
    const quint32 sigma1 = rotr(e ^ rotr(e ^ rotr(e, 14), 5), 6);
    const quint32 choice = ((f ^ g) & e) ^ g;
    const quint32 t1 = h + sigma1 + choice + constantAndWord;
    const quint32 sigma0 = rotr(a ^ rotr(a ^ rotr(a, 9), 11), 2);
    const quint32 majority = (a & b) | (c & (a | b));
    d += t1;
    h = t1 + sigma0 + majority;
}

// SHA-256's compression of one block (as big-endian words) into the state.
void compress(State& state, const Block& block) {
    std::array<quint32, 64> w;
    std::copy(block.begin(), block.end(), w.begin());
    for (int t = 16; t < 64; ++t) {
        const quint32 s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const quint32 s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    quint32 a = state[0], b = state[1], c = state[2], d = state[3];
    quint32 e = state[4], f = state[5], g = state[6], h = state[7];
    for (int t = 0; t < 64; t += 8) {
        step(a, b, c, d, e, f, g, h, kRoundConstants[t] + w[t]);
        step(h, a, b, c, d, e, f, g, kRoundConstants[t + 1] + w[t + 1]);
        step(g, h, a, b, c, d, e, f, kRoundConstants[t + 2] + w[t + 2]);
        step(f, g, h, a, b, c, d, e, kRoundConstants[t + 3] + w[t + 3]);
        step(e, f, g, h, a, b, c, d, kRoundConstants[t + 4] + w[t + 4]);
        step(d, e, f, g, h, a, b, c, kRoundConstants[t + 5] + w[t + 5]);
        step(c, d, e, f, g, h, a, b, kRoundConstants[t + 6] + w[t + 6]);
        step(b, c, d, e, f, g, h, a, kRoundConstants[t + 7] + w[t + 7]);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

#ifdef TALVO_SHA_EXTENSIONS
// The same compression by the processor's SHA extensions, four steps an instruction pair. The state
// is held as the lanes (a, b, e, f) and (c, d, g, h), as the instructions take it.
__attribute__((target("sha,sse4.1"))) void compressByExtensions(State& state, const Block& block) {
    const auto load = [](const quint32* words) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
    };
    const __m128i dcba = _mm_shuffle_epi32(load(&state[0]), 0xB1);
    const __m128i hgfe = _mm_shuffle_epi32(load(&state[4]), 0x1B);
    __m128i abef = _mm_alignr_epi8(dcba, hgfe, 8);
    __m128i cdgh = _mm_blend_epi16(hgfe, dcba, 0xF0);
    const __m128i abefBefore = abef;
    const __m128i cdghBefore = cdgh;
    __m128i w[4] = {load(&block[0]), load(&block[4]), load(&block[8]), load(&block[12])};
    for (int group = 0; group < 16; ++group) {
        __m128i& current = w[group % 4];
        __m128i& next = w[(group + 1) % 4];
        __m128i& last = w[(group + 3) % 4];
        __m128i words = _mm_add_epi32(current, load(&kRoundConstants[4 * group]));
        cdgh = _mm_sha256rnds2_epu32(cdgh, abef, words);
        // The schedule: the words of the group after this one are completed here, those three groups
        // on are begun.
        if (group >= 3 && group <= 14)
            next = _mm_sha256msg2_epu32(_mm_add_epi32(next, _mm_alignr_epi8(current, last, 4)), current);
        words = _mm_shuffle_epi32(words, 0x0E);
        abef = _mm_sha256rnds2_epu32(abef, cdgh, words);
        if (group >= 1 && group <= 12)
            last = _mm_sha256msg1_epu32(last, current);
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), _mm_alignr_epi8(dchg, feba, 8));
}
#endif

using Compress = void (*)(State&, const Block&);

Compress compressionOf(Pbkdf2::Compression how) {
#ifdef TALVO_SHA_EXTENSIONS
    if (how == Pbkdf2::Compression::ShaExtensions)
        return compressByExtensions;
#endif
    Q_UNUSED(how);
    return compress;
}

Block blockOf(const unsigned char* bytes) {
    Block block;
    for (int i = 0; i < 16; ++i, bytes += 4)
        block[i] = quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
    return block;
}

// SHA-256 of a message fed in pieces, continuing from a state that has taken `taken` bytes already.
class Sha256 {
public:
    explicit Sha256(const State& state = kInitial, quint64 taken = 0) : m_state(state), m_taken(taken) {}

    void add(const QByteArray& bytes) {
        for (const char c : bytes) {
            m_buffer[m_taken++ % kBlockBytes] = static_cast<unsigned char>(c);
            if (m_taken % kBlockBytes == 0)
                compress(m_state, blockOf(m_buffer.data()));
        }
    }

    State finish() {
        const quint64 bits = m_taken * 8;
        add(QByteArray(1, '\x80'));
        while (m_taken % kBlockBytes != kBlockBytes - 8)
            add(QByteArray(1, '\0'));
        QByteArray length(8, '\0');
        for (int i = 0; i < 8; ++i)
            length[i] = static_cast<char>(bits >> (56 - 8 * i));
        add(length);
        return m_state;
    }

private:
    State m_state;
    quint64 m_taken;
    std::array<unsigned char, kBlockBytes> m_buffer{};
};

QByteArray bytesOf(const State& words) {
    QByteArray bytes(kDigestBytes, '\0');
    for (int i = 0; i < kDigestBytes; ++i)
        bytes[i] = static_cast<char>(words[i / 4] >> (24 - 8 * (i % 4)));
    return bytes;
}

// The state after the key's padded block XOR `pad`: where each inner (0x36) or outer (0x5c) hash of
// HMAC starts.
State keyed(const QByteArray& key, char pad) {
    std::array<unsigned char, kBlockBytes> block;
    block.fill(static_cast<unsigned char>(pad));
    for (qsizetype i = 0; i < key.size(); ++i)
        block[i] ^= static_cast<unsigned char>(key[i]);
    State state = kInitial;
    compress(state, blockOf(block.data()));
    return state;
}

} // namespace

namespace Pbkdf2 {

QList<Compression> available() {
    QList<Compression> ways{Compression::Portable};
#ifdef TALVO_SHA_EXTENSIONS
    // CPUID leaf 7 EBX bit 29: SHA; leaf 1 ECX bit 19: SSE4.1.
    unsigned a = 0, b = 0, c = 0, d = 0;
    const bool sha = __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (1u << 29));
    if (sha && __get_cpuid(1, &a, &b, &c, &d) && (c & (1u << 19)))
        ways << Compression::ShaExtensions;
#endif
    return ways;
}

QByteArray hmacSha256(const QByteArray& password, const QByteArray& salt, int rounds) {
    static const Compression fastest = available().constLast();
    return hmacSha256(password, salt, rounds, fastest);
}

QByteArray hmacSha256(const QByteArray& password, const QByteArray& salt, int rounds, Compression how) {
    const Compress compressBlock = compressionOf(how);
    // A key longer than a block is replaced by its digest.
    QByteArray key = password;
    if (key.size() > kBlockBytes) {
        Sha256 digest;
        digest.add(password);
        key = bytesOf(digest.finish());
    }
    const State inner = keyed(key, 0x36);
    const State outer = keyed(key, 0x5c);

    // The first round: the salt and the block number 1.
    Sha256 first(inner, kBlockBytes);
    first.add(salt);
    first.add(QByteArray("\x00\x00\x00\x01", 4));
    Sha256 firstOuter(outer, kBlockBytes);
    firstOuter.add(bytesOf(first.finish()));
    State u = firstOuter.finish();
    State t = u;

    // Every further round hashes a 32-byte digest behind a key block: one block each, its padding and
    // length (96 bytes in bits) always the same.
    Block block{};
    block[8] = 0x80000000;
    block[15] = (kBlockBytes + kDigestBytes) * 8;
    for (int round = 1; round < rounds; ++round) {
        std::copy(u.begin(), u.end(), block.begin());
        State hashed = inner;
        compressBlock(hashed, block);
        std::copy(hashed.begin(), hashed.end(), block.begin());
        u = outer;
        compressBlock(u, block);
        for (int i = 0; i < 8; ++i)
            t[i] ^= u[i];
    }
    return bytesOf(t);
}

} // namespace Pbkdf2
