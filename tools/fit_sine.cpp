// Coefficients of sin r = r + r^3 P(r^2) on |r| <= pi/2 for the cosine of
// the centrosymmetric structure factors: weighted least squares on Chebyshev
// nodes with Lawson reweighting towards the minimax relative error; the
// coefficients are rounded to float one at a time from the lowest, the
// others refitted each time, so that the rounding of the large low
// coefficients is compensated (sin(pi/2) comes out exactly 1). Prints the
// coefficients and checks the float evaluation against long double sin.
//   g++ -O2 -o fit_sine tools/fit_sine.cpp && ./fit_sine
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
typedef long double LD;
static const int kD = 5;
static LD fixed[kD];
static int nfixed = 0;
void fit(LD* c) {
  const LD hi = 1.5707963267948966L * 1.0005L;
  const int m = 400;
  std::vector<LD> rs(m), w(m, 1.0L);
  for (int i = 0; i < m; ++i) rs[i] = hi * (0.5L + 0.5L * cosl(M_PIl * (i + 0.5L) / m));
  const int d = kD - nfixed;
  for (int it = 0; it < 80; ++it) {
    std::vector<LD> A(d * d, 0), b(d, 0), x(d);
    for (int i = 0; i < m; ++i) {
      LD r = rs[i], z = r * r;
      LD tgt = (sinl(r) - r) / (r * r * r);
      LD pk = 1;
      for (int k = 0; k < nfixed; ++k) {
        tgt -= fixed[k] * pk;
        pk *= z;
      }
      LD scale = r * r * r / sinl(r);
      LD ww = w[i] * scale * scale;
      std::vector<LD> p(d);
      p[0] = pk;
      for (int k = 1; k < d; ++k) p[k] = p[k - 1] * z;
      for (int a = 0; a < d; ++a) {
        b[a] += ww * p[a] * tgt;
        for (int q = 0; q < d; ++q) A[a * d + q] += ww * p[a] * p[q];
      }
    }
    for (int k = 0; k < d; ++k)
      for (int i = k + 1; i < d; ++i) {
        LD f = A[i * d + k] / A[k * d + k];
        for (int j = k; j < d; ++j) A[i * d + j] -= f * A[k * d + j];
        b[i] -= f * b[k];
      }
    for (int k = d - 1; k >= 0; --k) {
      LD s = b[k];
      for (int j = k + 1; j < d; ++j) s -= A[k * d + j] * x[j];
      x[k] = s / A[k * d + k];
    }
    for (int k = 0; k < nfixed; ++k) c[k] = fixed[k];
    for (int k = 0; k < d; ++k) c[nfixed + k] = x[k];
    LD tot = 0;
    for (int i = 0; i < m; ++i) {
      LD r = rs[i], z = r * r, p = 0;
      for (int k = kD - 1; k >= 0; --k) p = p * z + c[k];
      w[i] *= fabsl((r + r * z * p) - sinl(r)) / sinl(r) + 1e-30L;
      tot += w[i];
    }
    for (int i = 0; i < m; ++i) w[i] /= tot;
  }
}
int main() {
  LD c[kD];
  for (nfixed = 0; nfixed < kD; ++nfixed) {
    fit(c);
    fixed[nfixed] = (float)c[nfixed];
  }
  float cf[kD];
  for (int k = 0; k < kD; ++k) {
    cf[k] = (float)fixed[k];
    printf("c%d = %.10e\n", k, cf[k]);
  }
  const LD hi = 1.5707963267948966L * 1.0005L;
  double maxulp = 0, maxrel = 0;
  for (long i = 1; i <= 4000000; ++i) {
    float r = (float)(hi * i / 4000000.0L);
    float z = r * r, p = cf[kD - 1];
    for (int k = kD - 2; k >= 0; --k) p = fmaf(p, z, cf[k]);
    float s = fmaf(p * z, r, r);
    LD ex = sinl((LD)r);
    LD ulp = (LD)nextafterf((float)ex, 10.f) - (LD)(float)ex;
    double u = (double)(fabsl(s - ex) / ulp);
    if (u > maxulp) maxulp = u;
    double rel = (double)fabsl((s - ex) / ex);
    if (rel > maxrel) maxrel = rel;
  }
  printf("max error %.3f ulp, %.3e relative\n", maxulp, maxrel);
  for (float r : {1.57079637f, 1.57079625f, 1.57079613f, 1.5707965f}) {
    float z = r * r, p = cf[kD - 1];
    for (int k = kD - 2; k >= 0; --k) p = fmaf(p, z, cf[k]);
    printf("sin(%.9g) = %.9g\n", r, fmaf(p * z, r, r));
  }
}
