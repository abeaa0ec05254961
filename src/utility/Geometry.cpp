/*
 * Implements the vector, matrix, quaternion, box, plane and ray helpers, plus their text forms.
 * Matrices are flat row-major arrays (element m[row * n + col]), and a Matrix4x4 multiplies a
 * Vector4 as a column, so translation sits in the last column. There are two normalising rules:
 * Vector2 and Quaternion Normalized throw ZeroDivide on a zero or NaN length, while SafeNormalized
 * and Vector3's Normalize return the zero vector. Text is written as "(a,b,c)", with a
 * quaternion's w first. Reading accepts that form, other brackets, or bare numbers.
 */
#include "utility/Geometry.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>
#include <sstream>

namespace Geometry {

const char* ZeroDivide::what() const noexcept { return "Geometry::ZeroDivide: normalising a zero length"; }

// ---------------------------------------------------------------- vectors


Vector2 Vector2::Normalized() const {
    const f32 len = Length();
    // Written as !(len > 0) so that a NaN length throws as well, which a test for len == 0 would
    // let through.
    if (!(len > 0.0f)) throw ZeroDivide();
    return {x / len, y / len};
}

Vector2 Vector2::SafeNormalized() const noexcept {
    const f32 len = Length();
    // A length that is zero, NaN or infinite gives the zero vector instead of throwing.
    if (!(len > 0.0f) || !std::isfinite(len)) return {};
    return {x / len, y / len};
}


Vector3& Vector3::Normalize() noexcept {
    const f32 len = Length();
    if (!(len > 0.0f) || !std::isfinite(len)) {
        x = y = z = 0.0f;
        return *this;
    }
    // One division, then three multiplications.
    const f32 inv = 1.0f / len;
    x *= inv;
    y *= inv;
    z *= inv;
    return *this;
}

Vector3 Vector3::Normalized() const noexcept {
    Vector3 v = *this;
    // Works on a copy, so the original is unchanged; zero in gives zero out, with no throw.
    return v.Normalize();
}


f32 AngleBetween(const Vector3& a, const Vector3& b) {
    const f32 la = a.Length();
    const f32 lb = b.Length();
    // A zero-length vector on either side gives 0 instead of dividing by zero.
    if (la == 0.0f || lb == 0.0f) return 0.0f;
    // Rounding can push the cosine just past +-1, where acos is NaN.
    const f32 c = std::clamp(a.Dot(b) / (la * lb), -1.0f, 1.0f);
    return std::acos(c);
}

Vector3 TriangleNormal(const Vector3& p0, const Vector3& p1, const Vector3& p2) {
    const Vector3 n = Cross(p1 - p0, p2 - p0);
    // Collinear or repeated points give a zero cross product and so the zero normal.
    if (n == kZeroVector) return kZeroVector;
    return n.Normalized();
}

// ---------------------------------------------------------------- matrices


Matrix3x3 Matrix3x3::operator*(const Matrix3x3& n) const {
    Matrix3x3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            f32 s = 0.0f;
            // Element (i, j) is row i of this matrix dotted with column j of n.
            for (int k = 0; k < 3; ++k) s += m[i * 3 + k] * n.m[k * 3 + j];
            r.m[i * 3 + j] = s;
        }
    return r;
}

// Multiplies on the right: a *= b leaves a * b in a.
Matrix3x3& Matrix3x3::operator*=(const Matrix3x3& n) { return *this = *this * n; }


// Exact element-by-element comparison, with no tolerance.
bool Matrix3x3::operator==(const Matrix3x3& o) const { return std::equal(m, m + 9, o.m); }

Matrix4x4 Matrix4x4::FromRotation(const Matrix3x3& r) {
    // Puts the rotation in the upper-left 3x3 block, with no translation and 1 in the bottom-right
    // corner.
    return {r.m[0], r.m[1], r.m[2], 0, r.m[3], r.m[4], r.m[5], 0, r.m[6], r.m[7], r.m[8], 0, 0, 0, 0, 1};
}

Matrix4x4 Matrix4x4::Translation(const Vector3& t) {
    Matrix4x4 r;
    // The last column is what multiplies w in operator* below, so a point with w = 1 is moved by
    // t.
    r.m[3] = t.x;
    r.m[7] = t.y;
    r.m[11] = t.z;
    return r;
}

Vector4 Matrix4x4::operator*(const Vector4& v) const {
    const f32 in[4] = {v.x, v.y, v.z, v.w};
    f32 out[4];
    for (int i = 0; i < 4; ++i)
        out[i] = m[i * 4] * in[0] + m[i * 4 + 1] * in[1] + m[i * 4 + 2] * in[2] + m[i * 4 + 3] * in[3];
    return {out[0], out[1], out[2], out[3]};
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& n) const {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            f32 s = 0.0f;
            for (int k = 0; k < 4; ++k) s += m[i * 4 + k] * n.m[k * 4 + j];
            r.m[i * 4 + j] = s;
        }
    return r;
}

Matrix4x4& Matrix4x4::operator*=(const Matrix4x4& n) { return *this = *this * n; }

Matrix4x4 Matrix4x4::Transpose() const {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[j * 4 + i] = m[i * 4 + j];
    return r;
}

Matrix3x3 Matrix4x4::UpperLeft() const {
    // Drops the last row and column, so translation and the w row are left out.
    return {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
}

bool Matrix4x4::operator==(const Matrix4x4& o) const { return std::equal(m, m + 16, o.m); }

Vector3 TransformCoord(const Vector3& p, const Matrix4x4& M) {
    // The point gets w = 1 so translation applies; dividing by w changes nothing when the matrix
    // keeps w at 1.
    const Vector4 r = M * Vector4(p, 1.0f);
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}

// ---------------------------------------------------------------- quaternions

Quaternion Quaternion::FromAxisAngle(const Vector3& axis, f32 angle) {
    const f32 s = std::sin(angle * 0.5f);
    // Stored as (w, x, y, z) from half the angle; the axis is used as given, so only a unit axis
    // gives a unit quaternion. A half turn about (0, 0, 1) gives (0, 0, 0, 1).
    return {std::cos(angle * 0.5f), axis.x * s, axis.y * s, axis.z * s};
}

Quaternion Quaternion::FromEuler(f32 ax, f32 ay, f32 az) {
    // Each Euler angle is halved; all three at 0 give (1, 0, 0, 0).
    const f32 cx = std::cos(ax * 0.5f), sx = std::sin(ax * 0.5f);
    const f32 cy = std::cos(ay * 0.5f), sy = std::sin(ay * 0.5f);
    const f32 cz = std::cos(az * 0.5f), sz = std::sin(az * 0.5f);
    return {cx * cy * cz + sx * sy * sz, sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz,
            cx * cy * sz - sx * sy * cz};
}

Quaternion Quaternion::FromMatrix(const Matrix3x3& mat) {
    auto e = [&](int r, int c) { return mat(r, c); };
    Quaternion q;
    const f32 t = e(0, 0) + e(1, 1) + e(2, 2) + 1.0f;
    // t is the trace plus 1, i.e. 4w squared; then h = 1/(4w) and w = sqrt(t)/2. For the identity
    // matrix, t = 4, h = 0.25, w = 1 and x = y = z = 0.
    if (t > kEpsilon) {
        const f32 h = 0.5f / std::sqrt(t);
        q.w = 0.25f / h;
        q.x = (e(2, 1) - e(1, 2)) * h;
        q.y = (e(0, 2) - e(2, 0)) * h;
        q.z = (e(1, 0) - e(0, 1)) * h;
    } else if (e(0, 0) > e(1, 1) && e(0, 0) > e(2, 2)) {
        const f32 s = 2.0f * std::sqrt(1.0f + e(0, 0) - e(1, 1) - e(2, 2));
        q.x = s / 4.0f;
        q.y = (e(0, 1) + e(1, 0)) / s;
        q.z = (e(0, 2) + e(2, 0)) / s;
        q.w = (e(2, 1) - e(1, 2)) / s;
    } else if (e(1, 1) > e(2, 2)) {
        const f32 s = 2.0f * std::sqrt(1.0f + e(1, 1) - e(0, 0) - e(2, 2));
        q.x = (e(0, 1) + e(1, 0)) / s;
        q.y = s / 4.0f;
        q.z = (e(1, 2) + e(2, 1)) / s;
        q.w = (e(0, 2) - e(2, 0)) / s;
    } else {
        const f32 s = 2.0f * std::sqrt(1.0f + e(2, 2) - e(0, 0) - e(1, 1));
        q.x = (e(0, 2) + e(2, 0)) / s;
        q.y = (e(1, 2) + e(2, 1)) / s;
        q.z = s / 4.0f;
        q.w = (e(1, 0) - e(0, 1)) / s;
    }
    return q;
}

// Only the rotation part is read; translation and the last row are ignored.
Quaternion Quaternion::FromMatrix(const Matrix4x4& m) { return FromMatrix(m.UpperLeft()); }

Quaternion Quaternion::FromTo(const Vector3& a, const Vector3& b) {
    // A zero vector has no direction, so no rotation is returned.
    if (a == kZeroVector || b == kZeroVector) return kIdentityQuaternion;
    const Vector3 na = a.Normalized();
    const Vector3 nb = b.Normalized();
    // Turning na onto h covers half the angle between na and nb, so (na·h, na×h) is the full
    // rotation. For na = (1,0,0) and nb = (0,1,0), h is (0.707, 0.707, 0), which gives w = 0.707
    // and vector (0, 0, 0.707): a quarter turn about z.
    Vector3 h = na + nb;
    // For opposite directions the halfway vector vanishes (or is pure rounding
    // noise): any axis perpendicular to a gives the half turn.
    if (h.LengthSquared() <= 1e-12f) {
        Vector3 axis = Cross(na, Vector3(1.0f, 0.0f, 0.0f));
        // When na lies close to x, its cross product with x is tiny, so y is used instead.
        if (axis.LengthSquared() < 1e-6f) axis = Cross(na, Vector3(0.0f, 1.0f, 0.0f));
        axis.Normalize();
        // w = 0 is a half turn about that axis.
        return {0.0f, axis};
    }
    h.Normalize();
    const f32 w = std::fabs(na.Dot(h));
    return {w, Cross(na, h)};
}



Quaternion Quaternion::Normalized() const {
    const f32 len = Length();
    // Same rule as Vector2::Normalized: a zero or NaN length throws.
    if (!(len > 0.0f)) throw ZeroDivide();
    return {w / len, x / len, y / len, z / len};
}



// Normalised first, so any non-zero multiple gives the same rotation; a zero quaternion throws.
Matrix3x3 Quaternion::ToMatrix3x3() const { return RotationOfUnitQuaternion(Normalized()); }


Vector3 Quaternion::Rotate(const Vector3& v) const {
    // Computes q v q* using the conjugate; for a non-unit q the result is also scaled by q's
    // squared length.
    const Quaternion r = *this * Quaternion(0.0f, v) * Conjugate();
    return r.Vec();
}

bool Quaternion::IsIdentity() const {
    // Each component may differ by up to 0.001.
    return std::fabs(w - 1.0f) <= 0.001f && std::fabs(x) <= 0.001f && std::fabs(y) <= 0.001f &&
           std::fabs(z) <= 0.001f;
}


// ---------------------------------------------------------------- boxes, planes, rays

bool AABB::Contains(const Vector3& p) const {
    // Bounds are inclusive, so a point on a face is contained.
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
}

Vector3 AABB::ClosestPoint(const Vector3& p) const {
    // Each axis is clamped on its own; a point inside comes back unchanged. As std::clamp
    // requires, min must not exceed max.
    return Vector3(std::clamp(p.x, min.x, max.x), std::clamp(p.y, min.y, max.y), std::clamp(p.z, min.z, max.z));
}

Plane Plane::FromPoints(const Vector3& a, const Vector3& b, const Vector3& c) {
    const Vector3 n = TriangleNormal(a, b, c);
    // Points p on the plane satisfy n·p + d = 0; collinear points give n = 0 and d = 0.
    return {n, -n.Dot(b)};
}

int IntersectRaySphere(const Ray& ray, const Sphere& sphere) {
    const Vector3 oc = ray.origin - sphere.center;
    const f32 A = ray.direction.Dot(ray.direction);
    const f32 B = 2.0f * ray.direction.Dot(oc);
    const f32 C = oc.LengthSquared() - sphere.radius * sphere.radius;
    // Solves |origin + t·direction - center|² = r² for t and counts the roots, of either sign. A
    // discriminant up to kEpsilon counts as a single touching point.
    const f32 D = B * B - 4.0f * A * C;
    if (D < 0.0f) return 0;
    if (D <= kEpsilon) return 1;
    return 2;
}

// ---------------------------------------------------------------- text form

namespace {

// Formats with the target stream's flags, precision and locale, then writes
// the whole text in one go so a field width applies to it as a unit.
std::ostream& WriteComponents(std::ostream& os, const f32* c, int n) {
    std::ostringstream s;
    s.flags(os.flags());
    s.precision(os.precision());
    s.imbue(os.getloc());
    s << '(';
    for (int i = 0; i < n; ++i) {
        if (i) s << ',';
        s << c[i];
    }
    s << ')';
    // The field width stays on os and applies to the whole string, so setw(8) with (1,2) gives "
    // (1,2)".
    return os << s.str();
}

bool IsOpen(char c) { return c == '(' || c == '<' || c == '[' || c == '{'; }
bool IsCloseOrSeparator(char c) { return c == ')' || c == ',' || c == '>' || c == ']' || c == '}'; }

std::istream& ReadComponents(std::istream& is, f32* target, int n) {
    // Values are read into a scratch array, so the target changes only when all n values are read.
    f32 tmp[4] = {0, 0, 0, 0};
    int got = 0;
    char c = 0;
    if (is >> c) {
        const bool bracketed = IsOpen(c);
        // Without an opening bracket, the first character goes back to be read as part of the
        // first number.
        if (!bracketed) is.putback(c);
        for (int i = 0; i < n; ++i) {
            if (!(is >> tmp[i])) break;
            ++got;
            // In the bare form, reading stops after the last number, so the next token stays in
            // the stream.
            if (!bracketed && i == n - 1) break;
            char d = 0;
            if (is >> d) {
                // A separator or closing bracket is consumed, and any other character is put back.
                // Brackets are not matched, so "(1,2]" is accepted.
                if (!IsCloseOrSeparator(d)) is.putback(d);
            } else {
                break;  // end of input after a component: a missing bracket is fine
            }
        }
    }
    // Reaching the end of input still counts as success when no other error flag is set.
    const bool streamOk = is.good() || (is.eof() && !is.bad());
    if (got == n && streamOk) {
        std::copy(tmp, tmp + n, target);
        // Running into the end while looking for the closing bracket is not a
        // failure of the vector itself.
        if (is.eof()) is.clear(std::ios::eofbit);
    } else {
        // All components are needed; a vector cut short is rejected whole.
        is.setstate(is.rdbuf() ? std::ios::failbit : (std::ios::failbit | std::ios::badbit));
    }
    return is;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Vector2& v) {
    const f32 c[2] = {v.x, v.y};
    return WriteComponents(os, c, 2);
}
std::ostream& operator<<(std::ostream& os, const Vector3& v) {
    const f32 c[3] = {v.x, v.y, v.z};
    return WriteComponents(os, c, 3);
}
std::ostream& operator<<(std::ostream& os, const Vector4& v) {
    const f32 c[4] = {v.x, v.y, v.z, v.w};
    return WriteComponents(os, c, 4);
}
std::ostream& operator<<(std::ostream& os, const Quaternion& q) {
    // Written with w first, the same order the reader at operator>> fills in.
    const f32 c[4] = {q.w, q.x, q.y, q.z};
    return WriteComponents(os, c, 4);
}

std::istream& operator>>(std::istream& is, Vector2& v) {
    // Seeded with the current values, and the target is written only on success, so a failed read
    // leaves v as it was.
    f32 c[2] = {v.x, v.y};
    ReadComponents(is, c, 2);
    v = {c[0], c[1]};
    return is;
}
std::istream& operator>>(std::istream& is, Vector3& v) {
    f32 c[3] = {v.x, v.y, v.z};
    ReadComponents(is, c, 3);
    v = {c[0], c[1], c[2]};
    return is;
}
std::istream& operator>>(std::istream& is, Vector4& v) {
    f32 c[4] = {v.x, v.y, v.z, v.w};
    ReadComponents(is, c, 4);
    v = {c[0], c[1], c[2], c[3]};
    return is;
}
std::istream& operator>>(std::istream& is, Quaternion& q) {
    f32 c[4] = {q.w, q.x, q.y, q.z};
    ReadComponents(is, c, 4);
    q = {c[0], c[1], c[2], c[3]};
    return is;
}

}  // namespace Geometry
