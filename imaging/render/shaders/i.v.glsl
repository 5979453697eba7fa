// Vertex shader of the GPU image node. The sprite's triangles arrive in world
// space (the renderer transforms them on the processor), so the pass's
// view-projection alone places them.
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main()
{
    gl_Position = CC_PMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
