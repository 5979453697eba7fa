// Small geometry helpers of the imaging code: distances, projections and
// intersections with planes, Euler angle and matrix conversions, and the
// look-at frame. Pure functions: any thread.
//
// Matrices are the engine's column-major Mat4 (m[k] is element k of the
// array, the translation in m[12..14]). Euler angles are in degrees, applied
// as a rotation about x, then y, then z (m = Rz x Ry x Rx); rotateMatrixX/Y
// take radians.
#pragma once

#include "math/Mat4.h"
#include "math/Vec3.h"

namespace isImageSDK {

// Distance of p from the line through q with direction d; a zero d gives
// the distance of p from q.
float pointToLineDistance(float px, float py, float pz, float qx, float qy, float qz, float dx, float dy, float dz);

// p projected along n onto the plane through q with normal n; a zero n
// leaves p as it is.
void projectPointOnPlane(float px, float py, float pz, float qx, float qy, float qz, float nx, float ny, float nz,
                         float& x, float& y, float& z);

// Where the line through p with direction d meets the plane n . x = c.
void intersectLinePlane(double px, double py, double pz, double dx, double dy, double dz, double nx, double ny,
                        double nz, double c, double& x, double& y, double& z);

void matrixToEulerAngles(const cocos2d::Mat4& m, double& ax, double& ay, double& az);

// out[0..2] = position, out[3..6] = w, x, y, z of the rotation.
void eulerAnglesToQuaternion(const cocos2d::Vec3& position, double ax, double ay, double az, double out[7]);

// The rotation of eulerAnglesToQuaternion with the position as translation.
void eulerAnglesToMatrix(const cocos2d::Vec3& position, double ax, double ay, double az, cocos2d::Mat4& out);

// The camera-to-world frame of an eye looking at centre: columns s, u, f, eye
// with f pointing from centre to eye.
void buildLookAtMatrix(const cocos2d::Vec3& eye, const cocos2d::Vec3& centre, const cocos2d::Vec3& up,
                       cocos2d::Mat4& out);

// m = m x R, R a rotation by a radians about x (or y).
void rotateMatrixX(cocos2d::Mat4& m, double a);
void rotateMatrixY(cocos2d::Mat4& m, double a);

} // namespace isImageSDK
