// Paints tarn.dll's progress bar at a few fractions into real windows and reads the pixels back
// from the screen, for the picture in the README. Run by scripts/progress-bar-picture.sh.
// Usage: progress_bar_picture.exe TARN_DLL OUTPUT_BMP
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using ProcessorFunction = std::int32_t(__stdcall*)(HWND, double);

constexpr int kLabelWidth = 56;
constexpr int kBarWidth = 300;
constexpr int kBarHeight = 24;
constexpr int kGap = 8;
constexpr double kFractions[] = {0.0, 0.29, 0.5, 1.0};
constexpr const char* kLabels[] = {"0", "0.29", "0.5", "1"};
constexpr int kCount = 4;

std::string windows_path(std::string path) {
  if (!path.empty() && path[0] == '/') path.insert(0, "Z:");
  return path;
}

// Handles messages for `milliseconds`. Waiting for messages, not sleeping, is what lets Wine
// flush what was painted to the X server.
void pump(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < milliseconds) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }
}

// The labels on a light grey ground, against which the white part of a bar shows; the bars are
// child windows the DLL paints over.
LRESULT CALLBACK frame_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC context = BeginPaint(window, &paint);
    SetBkMode(context, TRANSPARENT);
    SetTextAlign(context, TA_LEFT | TA_TOP);
    for (int i = 0; i < kCount; ++i) {
      TextOutA(context, kGap, kGap + i * (kBarHeight + kGap) + 4, kLabels[i],
               static_cast<int>(std::string(kLabels[i]).size()));
    }
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// Writes the pixels as a bottom-up 24-bit BMP.
bool write_bmp(const std::string& path, int width, int height,
               const std::vector<std::uint8_t>& rows) {
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER info{sizeof(BITMAPINFOHEADER),        width, height, 1, 24, BI_RGB,
                        static_cast<DWORD>(rows.size()), 0,     0,      0, 0};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(rows.size());
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(&file, sizeof file, 1, out) == 1 &&
                       std::fwrite(&info, sizeof info, 1, out) == 1 &&
                       std::fwrite(rows.data(), 1, rows.size(), out) == rows.size();
  return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TARN_DLL OUTPUT_BMP\n", argv[0]);
    return 2;
  }
  HMODULE library = LoadLibraryA(windows_path(argv[1]).c_str());
  const auto processor = library ? reinterpret_cast<ProcessorFunction>(reinterpret_cast<void*>(
                                       GetProcAddress(library, "Processor")))
                                 : nullptr;
  if (processor == nullptr) {
    std::fprintf(stderr, "cannot load Processor from %s\n", argv[1]);
    return 1;
  }

  WNDCLASSA frame_class{};
  frame_class.lpfnWndProc = frame_procedure;
  frame_class.hInstance = GetModuleHandleA(nullptr);
  frame_class.hbrBackground = CreateSolidBrush(RGB(0xD8, 0xD8, 0xD8));
  frame_class.lpszClassName = "tarn picture frame";
  RegisterClassA(&frame_class);
  // The bars have no background brush: nothing but the DLL paints them.
  WNDCLASSA bar_class{};
  bar_class.lpfnWndProc = DefWindowProcA;
  bar_class.hInstance = frame_class.hInstance;
  bar_class.lpszClassName = "tarn picture bar";
  RegisterClassA(&bar_class);

  const int width = kLabelWidth + kBarWidth + kGap;
  const int height = kGap + kCount * (kBarHeight + kGap);
  HWND frame = CreateWindowExA(WS_EX_TOPMOST, frame_class.lpszClassName, "",
                               WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 16, 16, width, height,
                               nullptr, nullptr, frame_class.hInstance, nullptr);
  HWND bars[kCount];
  for (int i = 0; i < kCount; ++i) {
    bars[i] = CreateWindowExA(0, bar_class.lpszClassName, "", WS_CHILD | WS_VISIBLE, kLabelWidth,
                              kGap + i * (kBarHeight + kGap), kBarWidth, kBarHeight, frame, nullptr,
                              frame_class.hInstance, nullptr);
  }
  UpdateWindow(frame);
  pump(500);
  for (int i = 0; i < kCount; ++i) {
    if (processor(bars[i], kFractions[i]) != 0) {
      std::fprintf(stderr, "Processor failed at %g\n", kFractions[i]);
      return 1;
    }
  }
  GdiFlush();
  pump(500);

  // Read back from the screen, where the X server holds what was painted.
  RECT place;
  GetWindowRect(frame, &place);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(memory, dib);
  BitBlt(memory, 0, 0, width, height, screen, place.left, place.top, SRCCOPY);
  GdiFlush();
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  const auto* first = static_cast<const std::uint8_t*>(bits);
  const std::vector<std::uint8_t> rows(first, first + stride * height);
  SelectObject(memory, previous);
  DeleteObject(dib);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  DestroyWindow(frame);

  if (!write_bmp(windows_path(argv[2]), width, height, rows)) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
