// Fragment shader of the GPU image node: window/level, curve and colour table
// applied to the raw 16-bit frame.
//
// Unit 0 holds the frame: a 16-bit value split over the two channels of a
// luminance-alpha texture (low byte, high byte), or RGB bytes (u_pt 2). The
// texture's own linear filter would blend the two bytes separately, and a
// value between texels of 255 and 256 would come out anywhere from 131 to
// 380; so the shader reads the four texels around the fragment at their
// centres (u_vw x u_vh is the grid), rebuilds each value as low + 256 x high
// and blends the values itself.
//
// Unit 1 holds the 256 x 1 RGB colour table, read at the centre of the entry.
// The index is truncated, as the processor path truncates it.
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;

uniform int u_opacity;      // curve: 0 linear, 1 log, 2 inverse log
uniform float u_wwMin;      // window bottom, in texture values
uniform float u_wwLinear;   // 255 / window range
uniform float u_wwMax;      // window top, in texture values
uniform float u_wwLogRatio; // 9 / window range
uniform int u_pt;           // 2: RGB frame shown as it is; 1: 16-bit values
uniform int u_fs;           // filter: 0 bilinear in value space
uniform float u_vw;         // texture width in texels
uniform float u_vh;         // texture height in texels

float valueAt(vec2 texel)
{
    vec2 centre = (clamp(texel, vec2(0.0), vec2(u_vw - 1.0, u_vh - 1.0)) + 0.5) / vec2(u_vw, u_vh);
    vec4 t = texture2D(CC_Texture0, centre);
    return floor(t.r * 255.0 + 0.5) + 256.0 * floor(t.a * 255.0 + 0.5);
}

float filteredValue()
{
    vec2 p = v_texCoord * vec2(u_vw, u_vh) - 0.5;
    vec2 i0 = floor(p);
    vec2 f = p - i0;
    float v00 = valueAt(i0);
    float v10 = valueAt(i0 + vec2(1.0, 0.0));
    float v01 = valueAt(i0 + vec2(0.0, 1.0));
    float v11 = valueAt(i0 + vec2(1.0, 1.0));
    return mix(mix(v00, v10, f.x), mix(v01, v11, f.x), f.y);
}

float tableIndex(float t)
{
    if (u_opacity == 1) {
        if (t >= u_wwMax) return 255.0;
        if (t <= u_wwMin) return 0.0;
        return floor(log((t - u_wwMin) * u_wwLogRatio + 1.0) / log(10.0) * 255.0);
    }
    if (u_opacity == 2) {
        if (t >= u_wwMax) return 255.0;
        if (t <= u_wwMin) return 0.0;
        return floor((1.0 - log((u_wwMax - t) * u_wwLogRatio + 1.0) / log(10.0)) * 255.0);
    }
    return clamp(floor((t - u_wwMin) * u_wwLinear), 0.0, 255.0);
}

void main()
{
    if (u_pt == 2) {
        gl_FragColor = v_fragmentColor * vec4(texture2D(CC_Texture0, v_texCoord).rgb, 1.0);
        return;
    }
    float index = clamp(tableIndex(filteredValue()), 0.0, 255.0);
    vec3 colour = texture2D(CC_Texture1, vec2((index + 0.5) / 256.0, 0.5)).rgb;
    gl_FragColor = v_fragmentColor * vec4(colour, 1.0);
}
