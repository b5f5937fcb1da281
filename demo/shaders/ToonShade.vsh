; Cartoon shading: the light term picks a texel of a ramp texture (clamped, unfiltered) so that the
; surface falls into a few flat bands.
;
; Inputs:  v0 position, v1 normal, v3 texture coordinates.
; Constants:
;   c0-c3   world x view x projection, transposed
;   c4      the camera position normalised, taken as the light's direction
;   c5-c8   the inverse of the world matrix, transposed
;   c9      (0, 0.5, 1, -1)
;   c10     the camera position
;   c11-c14 the world matrix, transposed
vs.1.1

m4x4 oPos, v0, c0

; normal into the scene and made unit length
m3x3 r0.xyz, v1, c11
dp3 r0.w, r0, r0
rsq r0.w, r0.w
mul r0.xyz, r0, r0.w

; light term, kept within 0..1: the ramp's u
dp3 r1.x, r0, c4
max r1.x, r1.x, c9.x
min r1.x, r1.x, c9.z

; edges seen at a grazing angle are darkened: the ramp's v from the view direction
m4x4 r2, v0, c11
add r3.xyz, c10, -r2
dp3 r3.w, r3, r3
rsq r3.w, r3.w
mul r3.xyz, r3, r3.w
dp3 r1.y, r0, r3
max r1.y, r1.y, c9.x
mul r1.y, r1.y, c9.y
add r1.y, r1.y, c9.y

mov oT0.xy, r1
mov oD0, c9.z
