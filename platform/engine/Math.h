#pragma once
// Small value types of the engine: positions, scales, colours.

namespace poromina::engine {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  friend bool operator==(const Vec3&, const Vec3&) = default;
  Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  // Component-wise product: how a parent's scale applies to a child's offset.
  Vec3 scaled(const Vec3& s) const { return {x * s.x, y * s.y, z * s.z}; }
};

struct Color {
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float a = 1.0f;
  friend bool operator==(const Color&, const Color&) = default;
};

// A colour of one byte a channel, as scenes set it.
struct Color32 {
  unsigned char r = 0;
  unsigned char g = 0;
  unsigned char b = 0;
  unsigned char a = 255;
  friend bool operator==(const Color32&, const Color32&) = default;
  Color to_color() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
};

struct ScreenSize {
  int width = 720;
  int height = 1280;
};

}  // namespace poromina::engine
