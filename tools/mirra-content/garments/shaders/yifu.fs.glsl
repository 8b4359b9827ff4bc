// Garment shader, fragment stage: diffuse, normal, specular and transparency maps lit by the
// scene's first light. The tangent frame comes from screen-space derivatives of the position
// and the texture coordinates, so the mesh needs no tangent attribute.
#version 120

uniform vec3 lightPos;
uniform vec3 eyePos;
uniform sampler2D diffuseMap;
uniform sampler2D bumpMap;
uniform sampler2D specularMap;
uniform sampler2D transparentMap;
uniform vec4 ambient;
uniform vec4 specular;
uniform vec4 diffuse;
uniform float specularPower;

varying vec3 worldPos;
varying vec3 worldNormal;
varying vec2 uv;

mat3 cotangentFrame(vec3 n, vec3 p, vec2 t)
{
    vec3 dp1 = dFdx(p);
    vec3 dp2 = dFdy(p);
    vec2 dt1 = dFdx(t);
    vec2 dt2 = dFdy(t);
    vec3 dp2perp = cross(dp2, n);
    vec3 dp1perp = cross(n, dp1);
    vec3 tangent = dp2perp * dt1.x + dp1perp * dt2.x;
    vec3 bitangent = dp2perp * dt1.y + dp1perp * dt2.y;
    float m = max(dot(tangent, tangent), dot(bitangent, bitangent));
    float invmax = m > 0.0 ? inversesqrt(m) : 0.0;
    return mat3(tangent * invmax, bitangent * invmax, n);
}

void main()
{
    vec3 n = normalize(worldNormal);
    if (!gl_FrontFacing) n = -n;  // the inside of a garment
    vec3 tangentNormal = texture2D(bumpMap, uv).xyz * 2.0 - 1.0;
    mat3 tbn = cotangentFrame(n, worldPos, uv);
    vec3 bumped = tbn * tangentNormal;
    n = dot(bumped, bumped) > 1e-8 ? normalize(bumped) : n;

    vec3 l = normalize(lightPos - worldPos);
    vec3 v = normalize(eyePos - worldPos);
    vec3 h = normalize(l + v);
    float lambert = max(dot(n, l), 0.0);
    float gloss = lambert > 0.0 ? pow(max(dot(n, h), 0.0), specularPower) : 0.0;

    vec4 base = texture2D(diffuseMap, uv);
    vec3 colour = base.rgb * (ambient.rgb + diffuse.rgb * lambert)
                + specular.rgb * texture2D(specularMap, uv).rgb * gloss;
    float alpha = base.a * texture2D(transparentMap, uv).r * diffuse.a;
    gl_FragColor = vec4(colour, alpha);
}
