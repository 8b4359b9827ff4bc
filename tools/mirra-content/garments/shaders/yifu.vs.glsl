// Garment shader, vertex stage: world-space position and normal for per-pixel lighting.
#version 120

uniform mat4 osg_ViewMatrixInverse;

varying vec3 worldPos;
varying vec3 worldNormal;
varying vec2 uv;

void main()
{
    vec4 eyePosition = gl_ModelViewMatrix * gl_Vertex;
    worldPos = (osg_ViewMatrixInverse * eyePosition).xyz;
    worldNormal = mat3(osg_ViewMatrixInverse) * (gl_NormalMatrix * gl_Normal);
    uv = gl_MultiTexCoord0.xy;
    gl_Position = gl_ProjectionMatrix * eyePosition;
}
