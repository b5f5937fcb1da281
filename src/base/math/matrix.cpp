// 4x4 matrix products, inverses and the builders of the device's transforms.
#include "base/math/matrix.h"

#include <cmath>
#include <utility>

// Builds and combines 4x4 matrices for row vectors, stored row by row, so element (row, col) is at
// row * 4 + col and the translation at 12 to 14. The builders start from Identity and overwrite
// the elements they need. In a product the left matrix acts first, which ViewMatrix relies on when
// it joins a translation and a rotation. The functions share no state; Inverse and
// PerspectiveMatrix report failure by returning false.
Matrix16 Identity() {
    Matrix16 m{};
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    return m;
}

Matrix16 Multiply(const Matrix16& a, const Matrix16& b) {
    // Row by row as sums of b's rows, which compilers turn into four-wide arithmetic held in
    // registers; each element is summed in the same order as a row-by-column dot product.
    Matrix16 r;
    for (int row = 0; row < 4; ++row) {
        float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; k < 4; ++k) {
            float factor = a[row * 4 + k];
            for (int col = 0; col < 4; ++col) sum[col] += factor * b[k * 4 + col];
        }
        for (int col = 0; col < 4; ++col) r[row * 4 + col] = sum[col];
    }
    return r;
}

Matrix16 Transpose(const Matrix16& m) {
    Matrix16 r{};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) r[col * 4 + row] = m[row * 4 + col];
    return r;
}

bool Inverse(const Matrix16& m, Matrix16* out) {
    // Gauss-Jordan elimination with partial pivoting, in double for headroom.
    double a[4][8];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            // The left half holds m and the right half the identity; the row steps that turn the
            // left half into the identity turn the right half into the inverse.
            a[row][col] = m[row * 4 + col];
            a[row][col + 4] = row == col ? 1.0 : 0.0;
        }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        // Taking the largest remaining entry avoids dividing by a zero or tiny diagonal, as in an
        // invertible matrix whose first element is 0.
        for (int row = col + 1; row < 4; ++row)
            if (std::fabs(a[row][col]) > std::fabs(a[pivot][col])) pivot = row;
        // The limit is absolute, so a scaling by 1e-13 also counts as having no inverse.
        if (std::fabs(a[pivot][col]) < 1e-12) return false;
        if (pivot != col)
            for (int k = 0; k < 8; ++k) std::swap(a[pivot][k], a[col][k]);
        double scale = 1.0 / a[col][col];
        for (int k = 0; k < 8; ++k) a[col][k] *= scale;
        for (int row = 0; row < 4; ++row) {
            if (row == col || a[row][col] == 0.0) continue;
            // Copied first, because the loop below clears a[row][col] itself on the way.
            double factor = a[row][col];
            for (int k = 0; k < 8; ++k) a[row][k] -= factor * a[col][k];
        }
    }
    // Written only after every column succeeded; m was copied at the start, so out may point to m
    // itself.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) (*out)[row * 4 + col] = static_cast<float>(a[row][col + 4]);
    return true;
}

Matrix16 Translation(float x, float y, float z) {
    Matrix16 m = Identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

Matrix16 Translation(const Vector3& offset) { return Translation(offset.x, offset.y, offset.z); }

Matrix16 Scaling(float x, float y, float z) {
    Matrix16 m = Identity();
    m[0] = x;
    m[5] = y;
    m[10] = z;
    return m;
}

Matrix16 RotationX(float angle) {
    Matrix16 m = Identity();
    float c = std::cos(angle), s = std::sin(angle);
    // A quarter turn carries +y to +z.
    m[5] = c;
    m[6] = s;
    m[9] = -s;
    m[10] = c;
    return m;
}

Matrix16 RotationY(float angle) {
    Matrix16 m = Identity();
    float c = std::cos(angle), s = std::sin(angle);
    // A quarter turn carries +z to +x; the signs sit the other way round than in RotationX and
    // RotationZ.
    m[0] = c;
    m[2] = -s;
    m[8] = s;
    m[10] = c;
    return m;
}

Matrix16 RotationZ(float angle) {
    Matrix16 m = Identity();
    float c = std::cos(angle), s = std::sin(angle);
    // A quarter turn carries +x to +y.
    m[0] = c;
    m[1] = s;
    m[4] = -s;
    m[5] = c;
    return m;
}

Matrix16 RotationAxis(const Vector3& axis, float angle) {
    float length = Length(axis);
    if (length <= 0.0f) return Identity();
    Vector3 v = axis / length;
    float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    Matrix16 m = Identity();
    // The t terms keep the part along the axis, the c and s terms turn the rest. For the axis (0,
    // 0, 1) this comes down to RotationZ.
    m[0] = t * v.x * v.x + c;
    m[1] = t * v.x * v.y + s * v.z;
    m[2] = t * v.x * v.z - s * v.y;
    m[4] = t * v.y * v.x - s * v.z;
    m[5] = t * v.y * v.y + c;
    m[6] = t * v.y * v.z + s * v.x;
    m[8] = t * v.z * v.x + s * v.y;
    m[9] = t * v.z * v.y - s * v.x;
    m[10] = t * v.z * v.z + c;
    return m;
}

Matrix16 AngleRotation(float a1, float a2, float a3) {
    float s1 = std::sin(a1), c1 = std::cos(a1);
    float s2 = std::sin(a2), c2 = std::cos(a2);
    float s3 = std::sin(a3), c3 = std::cos(a3);
    Matrix16 m = Identity();
    // The product, written out, of RotationZ(a3), then RotationX(-a2), then RotationY(-a1); note
    // that the first two angles turn the opposite way.
    m[0] = s3 * s1 * s2 + c1 * c3;
    m[1] = s3 * c2;
    m[2] = s1 * c3 - s3 * s2 * c1;
    m[4] = s1 * s2 * c3 - s3 * c1;
    m[5] = c2 * c3;
    m[6] = -c3 * s2 * c1 - s1 * s3;
    m[8] = -c2 * s1;
    m[9] = s2;
    m[10] = c1 * c2;
    return m;
}

Matrix16 LookAlongMatrix(const Vector3& eye, const Vector3& direction, const Vector3& up) {
    Vector3 z = Normalize(direction);
    // Normalised because up need not be at right angles to z; y then has unit length already,
    // being the cross product of two perpendicular unit vectors.
    Vector3 x = Normalize(Cross(up, z));
    Vector3 y = Cross(z, x);
    // The axes stand in the columns, so a point is measured along each of them, and the last row
    // brings the eye to the origin.
    return {x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1};
}

Matrix16 ViewMatrix(const Vector3& eye, const Vector3& target, float roll) {
    float dx = target.x - eye.x, dy = target.y - eye.y, dz = target.z - eye.z;
    float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Negated because the world turns against the eye: for a target towards +x the yaw is minus a
    // quarter turn, which carries +x to +z, straight ahead.
    float yaw = -std::atan2(dx, dz);
    // A target on the eye has no direction; keep the pitch level rather than produce NaNs.
    float ratio = length > 0.0f ? dy / length : 0.0f;
    // Rounding may push the ratio past 1, where asin gives NaN.
    if (ratio > 1.0f) ratio = 1.0f;
    if (ratio < -1.0f) ratio = -1.0f;
    float pitch = std::asin(ratio);
    float r = -roll;
    float sy = std::sin(yaw), cy = std::cos(yaw);
    float sp = std::sin(pitch), cp = std::cos(pitch);
    float sr = std::sin(r), cr = std::cos(r);
    Matrix16 rotation = Identity();
    rotation[0] = sr * sp * sy + cr * cy;
    rotation[1] = sp * cr * sy - sr * cy;
    rotation[2] = -sy * cp;
    rotation[4] = sr * cp;
    rotation[5] = cr * cp;
    rotation[6] = sp;
    rotation[8] = sy * cr - sr * sp * cy;
    rotation[9] = -cy * sp * cr - sr * sy;
    rotation[10] = cy * cp;
    // The eye moves to the origin first, so that the rotation turns the world about the eye.
    return Multiply(Translation(-eye.x, -eye.y, -eye.z), rotation);
}

bool PerspectiveMatrix(float fov, float aspect, float nearPlane, float farPlane, Matrix16* out) {
    float half = fov * 0.5f;
    float s = std::sin(half);
    float depth = farPlane - nearPlane;
    // Tested before out is written. Planes less than 0.01 apart are refused too, not just equal
    // ones.
    if (std::fabs(depth) < 0.01f || std::fabs(s) < 0.01f) return false;
    Matrix16 m = Identity();
    float w = std::cos(half) / s;
    // A field of view of a quarter circle gives w = 1; an aspect of 0.75 then scales x by 0.75 and
    // y by 1.
    m[0] = w * aspect;
    m[5] = w;
    m[10] = farPlane / depth;
    m[11] = 1.0f;
    m[14] = -m[10] * nearPlane;
    m[15] = 1.0f;
    *out = m;
    return true;
}

Matrix16 OrthoMatrix(float width, float height, float nearPlane, float farPlane) {
    Matrix16 m = Identity();
    // Maps x = width / 2 to 1, and depth from near to 0 and far to 1. The sizes must not be 0 nor
    // the planes equal, as they are divided by.
    m[0] = 2.0f / width;
    m[5] = 2.0f / height;
    m[10] = 1.0f / (farPlane - nearPlane);
    m[14] = -nearPlane / (farPlane - nearPlane);
    m[15] = 1.0f;
    return m;
}

Vector4 TransformHomogeneous(const Matrix16& m, const Vector3& p) {
    float v[4];
    for (int c = 0; c < 4; ++c) v[c] = p.x * m[c] + p.y * m[4 + c] + p.z * m[8 + c] + m[12 + c];
    return {v[0], v[1], v[2], v[3]};
}

Vector3 TransformPoint(const Matrix16& m, const Vector3& p) {
    Vector4 v = TransformHomogeneous(m, p);
    // Drops w, which is 1 for rotations, scalings and translations; projected points need
    // TransformHomogeneous and the divide.
    return {v.x, v.y, v.z};
}

Vector3 TransformDirection(const Matrix16& m, const Vector3& v) {
    // The fourth row is left out, so a translation has no effect. The length is not restored: a
    // scaling by 2 doubles it.
    return {v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
            v.x * m[2] + v.y * m[6] + v.z * m[10]};
}
